// distancematrix on n uniform points in 64 dimensions, full mask and unit weights.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "cluster.h"

namespace {

struct Points {
  std::vector<double> values;
  std::vector<int> ones;
  std::vector<double*> data;
  std::vector<int*> mask;
  std::vector<double> weight;

  Points(int n, int ndims) : values(n * ndims), ones(n * ndims, 1), data(n), mask(n), weight(ndims, 1.0) {
    std::mt19937_64 generator(42);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (double& v : values) v = uniform(generator);
    for (int i = 0; i < n; i++) {
      data[i] = &values[i * ndims];
      mask[i] = &ones[i * ndims];
    }
  }
};

void BM_distancematrix(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), ndims = static_cast<int>(state.range(1));
  const char metric = static_cast<char>(state.range(2));
  Points points(n, ndims);
  for (auto _ : state) {
    double** matrix = distancematrix(n, ndims, points.data.data(), points.mask.data(),
                                     points.weight.data(), metric, 0);
    benchmark::DoNotOptimize(matrix);
    for (int i = 1; i < n; i++) std::free(matrix[i]);
    std::free(matrix);
  }
}

}  // namespace

BENCHMARK(BM_distancematrix)->Args({4000, 1, 'e'})->Args({4000, 256, 'e'})->Args({4000, 64, 'e'})->Args({4000, 64, 'b'})->Args({4000, 64, 'c'})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
