// kcluster on 100000 rows of 16 columns in 10 groups: one whole call (10 clusters, 3 passes from
// random partitions) and the sweeps of one pass, each at a number of threads (the argument; 0:
// every thread the process may use). The data come from a generator that
// bench/kcluster_peers.py repeats exactly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cluster.h"
#include "kmeans.h"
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

// The sweeps of one pass from a random partition, through the library's own steps as kcluster
// takes them (centroids, bounds, a sweep: on one thread gathering the next sums, else its two
// phases, phase A listing its movers, and its total, here summed after each sweep) on one team
// of threads, until the total stops falling: the time per sweep with its centroid update,
// without the set-up of a call. The counter sweeps is the number of sweeps of a pass.
void BM_KclusterSweep(benchmark::State& state) {
  usethreads(state, static_cast<int>(state.range(0)));
  Data& d = const_cast<Data&>(data());
  const cluster::Items items{kRows, kColumns, d.rows.data(), d.mask.data(), d.weight.data(), 0};
  cluster::CentroidTable table(items, kClusters, 'a');
  cluster::Bounds bounds(items, kClusters);
  common::Team team(common::threadcount());
  cluster::UnitKernel kernel(items, kClusters, team);
  if (!table || !bounds || !kernel) std::abort();
  std::vector<int> start(kRows), work(kRows), counts(kClusters), nearest(kRows);
  std::vector<int> movers(kRows), nmovers(cluster::ngrains(kRows));
  std::vector<double> best(kRows);
  std::vector<unsigned char> changed(kClusters);
  const bool gather = team.size() == 1;
  set_seed(7);
  cluster::randomassign(kClusters, kRows, start.data());
  long sweeps = 0;
  for (auto _ : state) {
    work = start;
    std::fill(counts.begin(), counts.end(), 0);
    for (int c : work) counts[c]++;
    std::fill(changed.begin(), changed.end(), 1);
    bounds.reset();
    double previous = DBL_MAX;
    for (int t = 0;; t++) {
      table.compute(work.data(), counts.data(), &kernel, changed.data(), t > 0 && gather, team);
      bounds.update(table, counts.data());
      // On several threads phase A lists its movers for settle, as kcluster has it.
      const cluster::Choices choices{nearest.data(), best.data(), gather ? nullptr : movers.data(),
                                     gather ? nullptr : nmovers.data()};
      double total;
      if (gather) {
        total = cluster::sweepgathering(items, kernel, &bounds, kClusters, work.data(),
                                        counts.data(), choices, changed.data());
      } else {
        cluster::choose(items, cluster::euclid, table, &kernel, &bounds, kClusters, work.data(),
                        choices, nullptr, nullptr, team);
        cluster::settle(kRows, kClusters, &bounds, work.data(), counts.data(), choices,
                        changed.data());
        total = cluster::sweeptotal(kRows, choices);
      }
      sweeps++;
      if (total >= previous) break;
      previous = total;
    }
  }
  state.counters["sweeps"] = benchmark::Counter(static_cast<double>(sweeps),
                                                benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_KclusterSweep)->Arg(1)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KclusterThreePasses)
    ->Arg(1)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
