// The team of threads: every item runs once whatever the thread count, the settings cap the count,
// a refused thread means fewer threads, and a failing block makes the job report failure. Teams
// one after another share the process's workers; a team beside another, or in a child process
// after fork(), has workers of its own.
#include "parallel.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "testing.h"

namespace {

using testing_support::Setting;

TEST(Threadcount, SettingsCapTheProcessorsOfTheAffinity) {
  Setting omp("OMP_NUM_THREADS", nullptr);
  Setting own("CLUSTER_NUM_THREADS", nullptr);
  const int processors = common::threadcount();
  ASSERT_GE(processors, 1);
  struct Case {
    const char* own;
    const char* omp;
    int expected;
  };
  const Case cases[] = {
      {"1", nullptr, 1},
      {nullptr, "1", 1},
      {"1", "4", 1},             // our own setting comes first
      {"100000", "1", processors},  // a cap, never more than the affinity allows
      {"0", "1", 1},             // not a positive count: as if unset
      {"two", "1", 1},
      {"-3", nullptr, processors},
      {nullptr, "1,4", 1},        // OMP_NUM_THREADS may list one count per nesting level
      {"", nullptr, processors},
  };
  for (const Case& c : cases) {
    Setting a("CLUSTER_NUM_THREADS", c.own);
    Setting b("OMP_NUM_THREADS", c.omp);
    EXPECT_EQ(common::threadcount(), c.expected)
        << "CLUSTER_NUM_THREADS=" << (c.own ? c.own : "(unset)")
        << " OMP_NUM_THREADS=" << (c.omp ? c.omp : "(unset)");
  }
}

TEST(Threadsfor, SmallWorkStaysOnTheCallingThread) {
  Setting own("CLUSTER_NUM_THREADS", "8");
  const int available = common::threadcount();
  EXPECT_EQ(common::threadsfor(10, 100), 1);
  EXPECT_EQ(common::threadsfor(0, 100), 1);
  EXPECT_EQ(common::threadsfor(250, 100), available < 2 ? available : 2);
  EXPECT_EQ(common::threadsfor(1000000, 100), available);
}

TEST(Team, EveryItemRunsOnceAtEveryThreadCount) {
  for (int threads : {1, 2, 3, 8}) {
    common::Team team(threads);
    EXPECT_GE(team.size(), 1);
    EXPECT_LE(team.size(), threads);
    for (std::size_t n : {0, 1, 7, 64, 1000}) {
      for (std::size_t grain : {1, 3, 64}) {
        std::vector<int> runs(n, 0);
        const bool ok = team.run(n, grain, [&](std::size_t begin, std::size_t end) {
          EXPECT_LT(begin, end);
          EXPECT_LE(end - begin, grain);
          for (std::size_t i = begin; i < end; i++) runs[i]++;
        });
        EXPECT_TRUE(ok);
        for (std::size_t i = 0; i < n; i++)
          ASSERT_EQ(runs[i], 1) << "item " << i << " of " << n << ", grain " << grain << ", "
                                << threads << " threads";
      }
    }
  }
}

TEST(Team, AFailedBlockFailsTheJobAfterEveryBlockRan) {
  common::Team team(4);
  std::vector<int> runs(100, 0);
  const bool ok = team.run(runs.size(), 10, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; i++) runs[i]++;
    return begin != 50;
  });
  EXPECT_FALSE(ok);
  for (int r : runs) EXPECT_EQ(r, 1);
  EXPECT_TRUE(team.run(runs.size(), 10, [](std::size_t, std::size_t) { return true; }));
}

// Runs a job of n items on team and tells whether every item ran exactly once.
bool everyitemonce(common::Team& team, std::size_t n, std::size_t grain) {
  std::vector<int> runs(n, 0);
  const bool ok = team.run(n, grain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; i++) runs[i]++;
  });
  for (int r : runs)
    if (r != 1) return false;
  return ok;
}

#ifndef __SANITIZE_THREAD__
// A job of one block per thread in which every block waits until all are inside: it ends only
// when every thread of the team has joined it (for the test after fork()).
bool everythreadjoins(common::Team& team) {
  std::atomic<int> inside{0};
  const int size = team.size();
  return team.run(static_cast<std::size_t>(size), 1, [&](std::size_t, std::size_t) {
    inside.fetch_add(1);
    for (int turn = 0; inside.load() < size;) common::relax(turn);
  });
}
#endif

TEST(Team, TeamsOneAfterAnotherTakeOverTheWorkersAtEverySize) {
  // Growing, shrinking and growing again: parked workers come back, extra ones stay out.
  for (int threads : {8, 2, 3, 1, 8, 4, 8}) {
    common::Team team(threads);
    EXPECT_LE(team.size(), threads);
    for (int job = 0; job < 20; job++)
      ASSERT_TRUE(everyitemonce(team, 500, 1)) << threads << " threads, job " << job;
  }
}

TEST(Team, TeamsAtTheSameTimeEachRunTheirOwnJobs) {
  common::Team first(4);
  bool firstok = true, secondok = true;
  std::thread other([&] {
    common::Team second(4);
    for (int job = 0; job < 50; job++) secondok = secondok && everyitemonce(second, 300, 2);
  });
  for (int job = 0; job < 50; job++) firstok = firstok && everyitemonce(first, 300, 2);
  other.join();
  EXPECT_TRUE(firstok);
  EXPECT_TRUE(secondok);
}

TEST(Team, AChildProcessAfterForkStartsWorkersOfItsOwn) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << "ThreadSanitizer does not start threads after fork()";
#else
  {
    // No worker of the parent is still starting when the process forks: a thread that starts
    // holds the runtime's locks (a sanitizer's thread registry), which the child would inherit.
    common::Team team(4);
    ASSERT_TRUE(everythreadjoins(team));
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);  // a child that waits for threads it does not have dies instead
    common::Team team(4);
    const bool ok = team.size() == 4 && everythreadjoins(team) && everyitemonce(team, 100, 1);
    // _exit: the child leaves without the exit handlers that it inherited (a leak checker's,
    // which would look for the parent's threads).
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
