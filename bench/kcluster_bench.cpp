// kcluster on 100000 rows of 16 columns in 10 groups: one whole call (10 clusters, 3 passes from
// random partitions) and one sweep (npass 0 from a converged partition: the pass ends after its
// first sweep), each at a number of threads (the last argument; 0: every thread the process may
// use). The data come from a generator that bench/kcluster_peers.py repeats exactly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cluster.h"
#include "parallel.h"

namespace {

constexpr int kRows = 100000, kColumns = 16, kClusters = 10;

// Row i lies around centre i % 10; noise is uniform in [0, 4) from a 64-bit LCG.
struct Data {
  std::vector<double> values = std::vector<double>(static_cast<std::size_t>(kRows) * kColumns);
  std::vector<double*> rows = std::vector<double*>(kRows);
  std::vector<int> ones = std::vector<int>(static_cast<std::size_t>(kRows) * kColumns, 1);
  std::vector<int*> mask = std::vector<int*>(kRows);
  std::vector<double> weight = std::vector<double>(kColumns, 1.0);
  Data() {
    std::uint64_t state = 12345;
    for (int i = 0; i < kRows; i++) {
      for (int d = 0; d < kColumns; d++) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double noise = static_cast<double>(state >> 11) * 0x1p-53 * 4.0;
        values[static_cast<std::size_t>(i) * kColumns + d] =
            ((i % kClusters) * 37 + d * 11) % 17 + noise;
      }
      rows[i] = &values[static_cast<std::size_t>(i) * kColumns];
      mask[i] = &ones[static_cast<std::size_t>(i) * kColumns];
    }
  }
};

const Data& data() {
  static const Data d;
  return d;
}

// The library reads the variable at every call.
void usethreads(benchmark::State& state, int n) {
  if (n > 0) {
    setenv("CLUSTER_NUM_THREADS", std::to_string(n).c_str(), 1);
  } else {
    unsetenv("CLUSTER_NUM_THREADS");
  }
  state.counters["threads"] = common::threadcount();
}

void call(std::vector<int>& ids, int npass) {
  Data& d = const_cast<Data&>(data());
  double error;
  int nfound;
  kcluster(kClusters, kRows, kColumns, d.rows.data(), d.mask.data(), d.weight.data(), 0, npass, 'a',
           'e', ids.data(), &error, &nfound);
  if (nfound < 1) std::abort();
}

void BM_KclusterThreePasses(benchmark::State& state) {
  usethreads(state, static_cast<int>(state.range(0)));
  std::vector<int> ids(kRows);
  for (auto _ : state) {
    set_seed(7);
    call(ids, 3);
    benchmark::DoNotOptimize(ids.data());
  }
}

// npass 0 from the converged partition: one sweep, which moves nothing. With state.range(0) = 1,
// from the converged partition with one row put into another cluster: the first sweep moves it
// back, the second finds a smaller total under the centroids of the converged partition, the
// third repeats it and ends the pass. The difference of the two, halved, is one sweep with its
// centroid update, without the set-up of a call.
void BM_KclusterSweep(benchmark::State& state) {
  usethreads(state, static_cast<int>(state.range(1)));
  std::vector<int> converged(kRows);
  set_seed(7);
  call(converged, 3);
  if (state.range(0)) converged[0] = (converged[0] + 1) % kClusters;
  std::vector<int> ids(kRows);
  for (auto _ : state) {
    ids = converged;
    call(ids, 0);
    benchmark::DoNotOptimize(ids.data());
  }
}

}  // namespace

BENCHMARK(BM_KclusterSweep)
    ->ArgsProduct({{0, 1}, {1, 8, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_KclusterThreePasses)
    ->Arg(1)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
