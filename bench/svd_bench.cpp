// svd of uniform random matrices in [-1, 1): 400 x 400 and 1000 x 200. Every iteration copies the
// matrix into u first (svd factors in place); the copy is a small part of the time.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "cluster.h"

namespace {

void BM_svd(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  std::vector<double> a(static_cast<std::size_t>(m) * n), u(a.size()), v(static_cast<std::size_t>(n) * n), w(n);
  std::mt19937_64 generator(42);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (double& x : a) x = uniform(generator);
  std::vector<double*> urows(m), vrows(n);
  for (int i = 0; i < m; i++) urows[i] = &u[static_cast<std::size_t>(i) * n];
  for (int i = 0; i < n; i++) vrows[i] = &v[static_cast<std::size_t>(i) * n];
  int ierr = 0;
  for (auto _ : state) {
    u = a;
    svd(m, n, urows.data(), w.data(), vrows.data(), &ierr);
    benchmark::DoNotOptimize(w.data());
  }
  if (ierr != 0) state.SkipWithError("svd did not converge");
}

}  // namespace

BENCHMARK(BM_svd)->Args({400, 400})->Args({1000, 200})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
