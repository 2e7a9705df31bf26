// The team of threads: every item runs once whatever the thread count, the settings cap the count,
// a refused thread means fewer threads, and a failing block makes the job report failure.
#include "parallel.h"

#include <gtest/gtest.h>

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

}  // namespace
