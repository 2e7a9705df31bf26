// frontrank's whole computation (working arrays, domination analysis, front peeling into an
// N x N output) against its floor: allocating and filling an N x N array of doubles with -1.0;
// on one thread and on all (the dominance table is filled on the threads).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "fronts.h"
#include "threads.h"

namespace {

constexpr int kObjectives = 3;

std::vector<double> candidates(int n) {
  std::mt19937 generator(1);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  std::vector<double> objectives(static_cast<std::size_t>(n) * kObjectives);
  for (double& x : objectives) x = value(generator);
  return objectives;
}

void BM_FillFloor(benchmark::State& state) {
  const std::size_t n = state.range(0);
  for (auto _ : state) {
    double* fronts = static_cast<double*>(std::malloc(n * n * sizeof(double)));
    for (std::size_t i = 0; i < n * n; i++) fronts[i] = -1.0;
    benchmark::DoNotOptimize(fronts);
    benchmark::ClobberMemory();
    std::free(fronts);
  }
}

void BM_Frontrank(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> objectives = candidates(n);
  Threads threads(state, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    double* fronts = static_cast<double*>(std::malloc(sizeof(double) * n * n));
    double* sizes = static_cast<double*>(std::malloc(sizeof(double) * n));
    int* count = static_cast<int*>(std::malloc(sizeof(int) * n));
    auto* dominated = static_cast<std::uint64_t*>(std::malloc(8 * n * frontrank::words(n)));
    double* values = static_cast<double*>(std::malloc(sizeof(double) * frontrank::valuecount(n, kObjectives)));
    frontrank::indsort(n, kObjectives, objectives.data(), values, count, dominated);
    frontrank::fsort(n, count, dominated, fronts, sizes);
    benchmark::DoNotOptimize(fronts);
    benchmark::ClobberMemory();
    std::free(values);
    std::free(dominated);
    std::free(count);
    std::free(sizes);
    std::free(fronts);
  }
}

}  // namespace

BENCHMARK(BM_FillFloor)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frontrank)
    ->ArgNames({"n", "nthreads"})
    ->ArgsProduct({{2000, 8000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN_WITH_SPEEDUPS();
