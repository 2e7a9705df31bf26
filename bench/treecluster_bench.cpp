// treecluster on n uniform points in 16 dimensions: 'm', 'a' and 'c' from a supplied distance
// matrix (refilled outside the timed region, since the join overwrites it), and 'a' and 's' from
// the data (the distance matrix, or single linkage's rows, measured inside the call), on one
// thread and on all. 'a' from 16000 items holds a matrix of about 1 GB.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "cluster.h"
#include "points.h"
#include "threads.h"

namespace {

constexpr int ndims = 16;

// The distances of the points as a ragged triangle over one buffer, with a pristine copy.
struct Working {
  std::vector<double> pristine, entries;
  std::vector<double*> rows;

  Working(int n, Points& points) : rows(n, nullptr) {
    double** d = distancematrix(n, ndims, points.data.data(), points.mask.data(),
                                points.weight.data(), 'e', 0);
    for (int i = 1; i < n; i++) {
      pristine.insert(pristine.end(), d[i], d[i] + i);
      std::free(d[i]);
    }
    std::free(d);
    entries = pristine;
    for (int i = 1, offset = 0; i < n; offset += i, i++) rows[i] = &entries[offset];
  }
  void refill() { std::copy(pristine.begin(), pristine.end(), entries.begin()); }
};

void BM_treecluster_matrix(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const char method = static_cast<char>(state.range(1));
  Points points(n, ndims);
  Working working(n, points);
  Threads threads(state, static_cast<int>(state.range(2)));
  for (auto _ : state) {
    state.PauseTiming();
    working.refill();
    state.ResumeTiming();
    TreeNode* tree = treecluster(n, ndims, points.data.data(), points.mask.data(),
                                 points.weight.data(), 0, 'e', method, working.rows.data());
    benchmark::DoNotOptimize(tree);
    std::free(tree);
  }
}

void BM_treecluster_from_data(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const char method = static_cast<char>(state.range(1));
  Points points(n, ndims);
  Threads threads(state, static_cast<int>(state.range(2)));
  for (auto _ : state) {
    TreeNode* tree = treecluster(n, ndims, points.data.data(), points.mask.data(),
                                 points.weight.data(), 0, 'e', method, nullptr);
    benchmark::DoNotOptimize(tree);
    std::free(tree);
  }
}

}  // namespace

// Arguments: items, linkage method, thread count (1, or 0 for all).
BENCHMARK(BM_treecluster_matrix)
    ->ArgNames({"n", "method", "nthreads"})
    ->ArgsProduct({{1000, 4000}, {'m', 'a', 'c'}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_treecluster_from_data)
    ->ArgNames({"n", "method", "nthreads"})
    ->ArgsProduct({{3000, 16000}, {'a'}, {1, 0}})
    ->ArgsProduct({{1000, 4000}, {'s'}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN_WITH_SPEEDUPS();
