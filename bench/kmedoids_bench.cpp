// kmedoids and getclustermedoids on the distance matrix of 4000 uniform points in 16 dimensions,
// on one thread and on all; somcluster (whose final assignment runs on the threads) and the
// frontrank dominance table are timed in their own programs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "cluster.h"
#include "points.h"
#include "threads.h"

namespace {

constexpr int kItems = 4000, kDims = 16;

double** matrix() {
  static double** d = [] {
    Points points(kItems, kDims);
    return distancematrix(kItems, kDims, points.data.data(), points.mask.data(),
                          points.weight.data(), 'e', 0);
  }();
  return d;
}

// Three passes from random partitions into nclusters clusters.
void BM_kmedoids(benchmark::State& state) {
  const int nclusters = static_cast<int>(state.range(0));
  double** d = matrix();
  std::vector<int> ids(kItems);
  Threads threads(state, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    double error;
    int nfound;
    set_seed(5);
    kmedoids(nclusters, kItems, d, 3, ids.data(), &error, &nfound);
    if (nfound < 1) std::abort();
    benchmark::DoNotOptimize(ids.data());
  }
}

// The medoids of a partition into nclusters clusters, of consecutive items (scattered 0) or
// scattered over the items as in the passes of kmedoids (scattered 1).
void BM_getclustermedoids(benchmark::State& state) {
  const int nclusters = static_cast<int>(state.range(0));
  double** d = matrix();
  std::vector<int> ids(kItems), medoids(nclusters);
  std::vector<double> costs(nclusters);
  std::mt19937 generator(9);
  for (int i = 0; i < kItems; i++)
    ids[i] = state.range(2) ? static_cast<int>(generator() % nclusters) : i * nclusters / kItems;
  Threads threads(state, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    getclustermedoids(nclusters, kItems, d, ids.data(), medoids.data(), costs.data());
    benchmark::DoNotOptimize(medoids.data());
  }
}

}  // namespace

BENCHMARK(BM_kmedoids)
    ->ArgNames({"nclusters", "nthreads"})
    ->ArgsProduct({{3, 10}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_getclustermedoids)
    ->ArgNames({"nclusters", "nthreads", "scattered"})
    ->ArgsProduct({{3, 10}, {1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN_WITH_SPEEDUPS();
