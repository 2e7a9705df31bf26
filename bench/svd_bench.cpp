// svd of uniform random matrices in [-1, 1): 400 x 400, 500 x 300 and 1000 x 200, on one thread
// (nthreads 1: CLUSTER_NUM_THREADS=1 for the run) and on every thread the library would use
// (nthreads 0: the environment as it is), with the speed-ups. Every iteration copies the matrix
// into u first (svd factors in place); the copy is a small part of the time. bench/svd_peers.py
// prints the ratios to NumPy at the same thread counts.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "cluster.h"
#include "threads.h"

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
  Threads threads(state, static_cast<int>(state.range(2)));
  int ierr = 0;
  for (auto _ : state) {
    u = a;
    svd(m, n, urows.data(), w.data(), vrows.data(), &ierr);
    benchmark::DoNotOptimize(w.data());
  }
  if (ierr != 0) state.SkipWithError("svd did not converge");
}

}  // namespace

BENCHMARK(BM_svd)
    ->ArgNames({"m", "n", "nthreads"})
    ->ArgsProduct({{400}, {400}, {1, 0}})
    ->ArgsProduct({{500}, {300}, {1, 0}})
    ->ArgsProduct({{1000}, {200}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN_WITH_SPEEDUPS();
