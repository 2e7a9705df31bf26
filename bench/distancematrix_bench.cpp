// distancematrix on n uniform points, full mask, unit weights (the fast loops) or not, on one
// thread and on all; calculate_weights and clusterdistance's pair rules on the same points.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "cluster.h"
#include "points.h"
#include "threads.h"

namespace {

void BM_distancematrix(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), ndims = static_cast<int>(state.range(1));
  const char metric = static_cast<char>(state.range(2));
  Points points(n, ndims);
  if (state.range(3) == 1) points.weight.assign(ndims, 2.0);
  if (state.range(3) == 2) points.ones[0] = 0;
  Threads threads(state, static_cast<int>(state.range(4)));
  for (auto _ : state) {
    double** matrix = distancematrix(n, ndims, points.data.data(), points.mask.data(),
                                     points.weight.data(), metric, 0);
    benchmark::DoNotOptimize(matrix);
    for (int i = 1; i < n; i++) std::free(matrix[i]);
    std::free(matrix);
  }
}

// Weights of 4000 points in 16 dimensions, with a cutoff below the typical distance (1/6).
void BM_calculate_weights(benchmark::State& state) {
  const int n = 4000, ndims = 16;
  Points points(n, ndims);
  Threads threads(state, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    double* weights = calculate_weights(n, ndims, points.data.data(), points.mask.data(),
                                        points.weight.data(), 0, 'e', 0.1, 1.5);
    benchmark::DoNotOptimize(weights);
    std::free(weights);
  }
}

// Two groups of 2000 of 4000 points in 16 dimensions, by rule 's', 'x' or 'v'.
void BM_clusterdistance(benchmark::State& state) {
  const int n = 4000, ndims = 16;
  Points points(n, ndims);
  std::vector<int> first(n / 2), second(n / 2);
  for (int k = 0; k < n / 2; k++) {
    first[k] = 2 * k;
    second[k] = 2 * k + 1;
  }
  const char rule = static_cast<char>(state.range(0));
  Threads threads(state, static_cast<int>(state.range(1)));
  for (auto _ : state)
    benchmark::DoNotOptimize(clusterdistance(n, ndims, points.data.data(), points.mask.data(),
                                             points.weight.data(), n / 2, n / 2, first.data(),
                                             second.data(), 'e', rule, 0));
}

}  // namespace

// Arguments: items, dimensions, metric code, variant (0: full mask and unit weights, the fast
// loops; 1: weights of 2, and 2: one value missing, the general loop), and the thread count
// (1, or 0 for all).
BENCHMARK(BM_distancematrix)
    ->ArgNames({"n", "ndims", "metric", "variant", "nthreads"})
    ->ArgsProduct({{4000}, {64}, {'e', 'b', 'c', 'a', 'u', 'x'}, {0}, {1, 0}})
    ->ArgsProduct({{4000}, {64}, {'e', 'c'}, {1}, {1, 0}})
    ->ArgsProduct({{4000}, {8}, {'s'}, {0}, {1, 0}})
    ->ArgsProduct({{2000}, {8}, {'s'}, {2}, {1, 0}})
    ->ArgsProduct({{2000}, {16}, {'k'}, {0}, {1, 0}})
    ->Args({4000, 256, 'e', 0, 1})
    ->Args({4000, 256, 'e', 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_calculate_weights)->ArgNames({"nthreads"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_clusterdistance)
    ->ArgNames({"rule", "nthreads"})
    ->ArgsProduct({{'s', 'x', 'v'}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN_WITH_SPEEDUPS();
