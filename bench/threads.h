// The thread counts of the benchmarks: a benchmark argument "nthreads" of 1 runs the work on one
// thread (CLUSTER_NUM_THREADS=1 for that run), 0 on every thread the library would use (the
// environment as it is: the CPU affinity, capped by CLUSTER_NUM_THREADS or OMP_NUM_THREADS). The
// reporter prints after the usual table each benchmark's speed-up, its time on one thread over
// its time on all threads, and the count it had.
#ifndef CLUSTER_BENCH_THREADS_H
#define CLUSTER_BENCH_THREADS_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "parallel.h"

// Sets CLUSTER_NUM_THREADS=1 for the life of a run when nthreads is 1, and records the count.
class Threads {
 public:
  Threads(benchmark::State& state, int nthreads) {
    if (const char* old = std::getenv("CLUSTER_NUM_THREADS")) old_ = old, had_ = true;
    if (nthreads == 1) setenv("CLUSTER_NUM_THREADS", "1", 1), set_ = true;
    state.counters["threads"] = common::threadcount();
  }
  ~Threads() {
    if (!set_) return;
    if (had_)
      setenv("CLUSTER_NUM_THREADS", old_.c_str(), 1);
    else
      unsetenv("CLUSTER_NUM_THREADS");
  }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;

 private:
  std::string old_;
  bool had_ = false, set_ = false;
};

class SpeedupReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      std::string name = run.benchmark_name();
      for (const char* tag : {"/nthreads:1", "/nthreads:0"}) {
        const std::size_t at = name.find(tag);
        if (at == std::string::npos) continue;
        name.erase(at, std::string(tag).size());
        Times& t = times_[name];
        (tag[10] == '1' ? t.one : t.all) = run.GetAdjustedRealTime();
        if (tag[10] == '0') {
          const auto threads = run.counters.find("threads");
          if (threads != run.counters.end()) t.threads = static_cast<int>(threads->second.value);
        }
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nspeed-up, time on 1 thread / time on all threads:\n");
    for (const auto& [name, t] : times_)
      if (t.one > 0 && t.all > 0)
        std::printf("  %-60s %3d threads  x%.2f\n", name.c_str(), t.threads, t.one / t.all);
  }

 private:
  struct Times {
    double one = 0, all = 0;
    int threads = 0;
  };
  std::map<std::string, Times> times_;
};

// main() of a benchmark program that prints the speed-ups.
#define BENCHMARK_MAIN_WITH_SPEEDUPS()            \
  int main(int argc, char** argv) {               \
    benchmark::Initialize(&argc, argv);           \
    SpeedupReporter reporter;                     \
    benchmark::RunSpecifiedBenchmarks(&reporter); \
    benchmark::Shutdown();                        \
    return 0;                                     \
  }

#endif
