// distancematrix on n uniform points, full mask, unit weights (the fast loops) or not.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "cluster.h"
#include "points.h"

namespace {

void BM_distancematrix(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), ndims = static_cast<int>(state.range(1));
  const char metric = static_cast<char>(state.range(2));
  Points points(n, ndims);
  if (state.range(3)) points.weight.assign(ndims, 2.0);
  for (auto _ : state) {
    double** matrix = distancematrix(n, ndims, points.data.data(), points.mask.data(),
                                     points.weight.data(), metric, 0);
    benchmark::DoNotOptimize(matrix);
    for (int i = 1; i < n; i++) std::free(matrix[i]);
    std::free(matrix);
  }
}

}  // namespace

// Arguments: items, dimensions, metric code, and 1 for weights of 2 (the general loop).
BENCHMARK(BM_distancematrix)
    ->ArgNames({"n", "ndims", "metric", "weighted"})
    ->Args({4000, 64, 'e', 0})
    ->Args({4000, 64, 'b', 0})
    ->Args({4000, 64, 'c', 0})
    ->Args({4000, 64, 'e', 1})
    ->Args({4000, 64, 'c', 1})
    ->Args({4000, 8, 's', 0})
    ->Args({4000, 256, 'e', 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
