// The usable memory and the refusal of work that cannot fit in it: the cgroup limits read from
// files laid out as the kernel writes them, the resource limits (set for real in a child process),
// and every library function whose memory grows with the square of its items refusing a size just
// past a pretended limit with nothing allocated, while accepting the size just under it.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "footprint.h"
#include "testing.h"
#include "usablememory.h"

using common::kTooLarge;
using testing_support::free_distance_matrix;
using testing_support::Matrix;

namespace {

// Pretends a memory limit for the library for the lifetime of the guard.
struct PretendedLimit {
  explicit PretendedLimit(std::uint64_t bytes) { cluster::allochook().memorylimit = bytes; }
  ~PretendedLimit() { cluster::allochook().memorylimit = 0; }
};

// Runs check() in a child process whose soft limit of resource is limit; true when it held.
// Nothing may allocate in the child between the limit and the exit.
bool withlimit(int resource, std::uint64_t limit, bool (*check)(std::uint64_t limit)) {
  struct rlimit now;
  if (getrlimit(resource, &now) != 0) return false;
  if (now.rlim_max != RLIM_INFINITY && now.rlim_max < limit) return true;  // cannot be tried
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    struct rlimit lower = now;
    lower.rlim_cur = static_cast<rlim_t>(limit);
    _exit(setrlimit(resource, &lower) == 0 && check(limit) ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- cgroup limits from /proc/self/cgroup and /proc/self/mountinfo ----------------------------

struct File {
  std::string path;  // below the scratch directory
  std::string text;
};

struct CgroupCase {
  const char* name;
  std::string cgroup, mountinfo;  // "@" stands for the scratch directory
  std::vector<File> files;
  std::uint64_t limit;
};

const std::string v1mount = "40 36 0:36 / @/memory rw,relatime - cgroup cgroup rw,memory\n";
const std::string v2mount = "46 36 0:42 / @/unified rw,relatime shared:9 - cgroup2 cgroup2 rw\n";
const std::string cpumount = "37 36 0:33 / @/cpu rw,relatime - cgroup cgroup rw,cpu\n";

const CgroupCase cgroupcases[] = {
    {"v1, the process's own cgroup", "4:memory:/a/b\n", v1mount,
     {{"memory/a/b/memory.limit_in_bytes", "1000\n"}}, 1000},
    {"v1, a tighter ancestor", "9:name=systemd:/\n4:memory:/a/b\n1:cpu:/\n", cpumount + v1mount,
     {{"memory/a/b/memory.limit_in_bytes", "1000\n"},
      {"memory/a/memory.limit_in_bytes", "500\n"},
      {"memory/memory.limit_in_bytes", "9223372036854771712\n"}},
     500},
    {"v1, memory among other controllers", "5:cpu,memory:/a\n",
     "40 36 0:36 / @/memory rw - cgroup cgroup rw,cpu,memory\n",
     {{"memory/a/memory.limit_in_bytes", "700\n"}}, 700},
    {"v2, max is no limit", "0::/x\n", v2mount, {{"unified/x/memory.max", "max\n"}}, kTooLarge},
    {"v2, a number", "0::/x/y\n", v2mount,
     {{"unified/x/y/memory.max", "4096\n"}, {"unified/x/memory.max", "max\n"}}, 4096},
    {"both hierarchies: the least", "4:memory:/a\n0::/x\n", v1mount + v2mount,
     {{"memory/a/memory.limit_in_bytes", "3000\n"}, {"unified/x/memory.max", "2000\n"}}, 2000},
    {"a mount that shows a subtree", "4:memory:/docker/c1\n",
     "40 36 0:36 /docker/c1 @/memory rw - cgroup cgroup rw,memory\n",
     {{"memory/memory.limit_in_bytes", "777\n"}}, 777},
    {"a cgroup outside the mount's root", "4:memory:/other\n",
     "40 36 0:36 /docker/c1 @/memory rw - cgroup cgroup rw,memory\n",
     {{"memory/memory.limit_in_bytes", "777\n"}}, kTooLarge},
    {"no memory controller", "1:cpu:/a\n", cpumount, {{"cpu/a/memory.limit_in_bytes", "100\n"}},
     kTooLarge},
    {"text that is no number", "0::/x\n", v2mount, {{"unified/x/memory.max", "12ab\n"}},
     kTooLarge},
    {"a number beyond 64 bits", "0::/x\n", v2mount,
     {{"unified/x/memory.max", "99999999999999999999\n"}}, kTooLarge},
    {"no limit file", "0::/x\n", v2mount, {}, kTooLarge},
    {"an escaped space in the mount point", "0::/x\n",
     "46 36 0:42 / @/with\\040space rw - cgroup2 cgroup2 rw\n",
     {{"with space/x/memory.max", "8192"}}, 8192},
    {"an overlong line before the mount", "0::/x\n",
     "1 0 0:1 / / rw - overlay overlay rw,lowerdir=" + std::string(6000, 'l') + "\n" + v2mount,
     {{"unified/x/memory.max", "64\n"}}, 64},
};

class CgroupLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/usablememory.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0); }

  std::string expand(std::string text) const {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir_);
    return text;
  }
  void write(const std::string& path, const std::string& text) const {
    const std::string full = dir_ + "/" + path;
    for (std::size_t slash = dir_.size() + 1; (slash = full.find('/', slash)) != std::string::npos;
         ++slash)
      mkdir(full.substr(0, slash).c_str(), 0700);
    FILE* f = std::fopen(full.c_str(), "w");
    ASSERT_NE(f, nullptr) << full;
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  std::string dir_;
};

TEST_F(CgroupLimit, ReadsTheTightestLimitOfTheProcesssCgroups) {
  for (const CgroupCase& c : cgroupcases) {
    const std::string sub = "case" + std::to_string(&c - cgroupcases);
    const std::string base = dir_;
    dir_ = base + "/" + sub;
    mkdir(dir_.c_str(), 0700);
    write("cgroup", c.cgroup);
    write("mountinfo", expand(c.mountinfo));
    for (const File& f : c.files) write(f.path, f.text);
    EXPECT_EQ(common::cgrouplimit((dir_ + "/cgroup").c_str(), (dir_ + "/mountinfo").c_str()),
              c.limit)
        << c.name;
    dir_ = base;
  }
}

TEST_F(CgroupLimit, MissingFilesMeanNoLimit) {
  EXPECT_EQ(common::cgrouplimit((dir_ + "/none").c_str(), (dir_ + "/none").c_str()), kTooLarge);
}

// ---- resource limits and the pretended limit --------------------------------------------------

// The soft limit of resource bounds usablememory(), and fitsinmemory follows it to the byte.
TEST(UsableMemory, FollowsTheResourceLimits) {
  const std::uint64_t real = common::usablememory();
  ASSERT_GT(real, 4 * common::kAlwaysFits);
  for (int resource : {RLIMIT_AS, RLIMIT_DATA})
    EXPECT_TRUE(withlimit(resource, real / 2, [](std::uint64_t limit) {
      return common::usablememory() == limit && common::fitsinmemory(limit) &&
             !common::fitsinmemory(limit + 1);
    })) << "resource " << resource;
}

TEST(UsableMemory, SmallAndSaturatedSizes) {
  EXPECT_LT(common::usablememory(), kTooLarge);
  EXPECT_FALSE(common::fitsinmemory(common::bytesof(UINT64_MAX / 3, 4)));
  EXPECT_FALSE(common::fitsinmemory(common::plusbytes(UINT64_MAX - 1, 2)));
  EXPECT_EQ(common::bytesof(3, 5), 15u);
  EXPECT_EQ(common::plusbytes(3, 5), 8u);
  // Below a mebibyte nothing is checked, even past a limit.
  EXPECT_TRUE(withlimit(RLIMIT_DATA, 4096, [](std::uint64_t) {
    return common::fitsinmemory(common::kAlwaysFits) && !common::fitsinmemory(common::kAlwaysFits + 1);
  }));
}

TEST(UsableMemory, ThePretendedLimitBoundsTheLibrarysCheck) {
  const std::uint64_t limit = common::kAlwaysFits + 12345;
  {
    PretendedLimit pretend(limit);
    EXPECT_TRUE(cluster::fitsinmemory(limit));
    EXPECT_FALSE(cluster::fitsinmemory(limit + 1));
    EXPECT_TRUE(cluster::fitsinmemory(common::kAlwaysFits)) << "small structures are not checked";
  }
  EXPECT_TRUE(cluster::fitsinmemory(limit + 1));
}

// ---- refusal of work past the limit -----------------------------------------------------------

// A distance matrix of n items: n row pointers and n(n-1)/2 doubles.
std::uint64_t matrixbytes(std::uint64_t n) { return n * sizeof(double*) + n * (n - 1) / 2 * 8; }

const double ones[] = {1, 1};

TEST(UsableMemory, WorkJustPastTheLimitIsRefusedWithNothingAllocated) {
  constexpr int n = 600;  // a matrix above the size that is never checked
  ASSERT_GT(matrixbytes(n), common::kAlwaysFits);
  Matrix x(n + 1, 2);
  for (int i = 0; i <= n; i++) x.values[i] = {std::sin(i * 1.7), std::cos(i * 0.3)};
  const Matrix t = x.transposed();
  // Each call runs on the first items of x and says whether it gave a result (freeing it).
  std::vector<std::pair<std::string, std::function<bool(int)>>> calls = {
      {"distancematrix",
       [&](int items) {
         double** d = distancematrix(items, 2, x.data(), x.mask(), ones, 'e', 0);
         free_distance_matrix(d, items);
         return d != nullptr;
       }},
      {"distancematrix of columns",
       [&](int items) {
         Matrix columns = t;
         double** d = distancematrix(2, items, columns.data(), columns.mask(), ones, 'b', 1);
         free_distance_matrix(d, items);
         return d != nullptr;
       }},
  };
  for (char method : {'m', 'a', 'c'})
    calls.push_back({std::string("treecluster ") + method, [&x, method](int items) {
                       TreeNode* tree =
                           treecluster(items, 2, x.data(), x.mask(), ones, 0, 'e', method, nullptr);
                       cluster::release(tree);
                       return tree != nullptr;
                     }});

  const PretendedLimit pretend(matrixbytes(n));
  cluster::AllocHook& hook = cluster::allochook();
  for (const auto& [name, call] : calls) {
    EXPECT_TRUE(call(n)) << name << ": just under the limit";
    const long live = hook.live;
    hook.count = 0;
    EXPECT_FALSE(call(n + 1)) << name << ": just past the limit";
    EXPECT_EQ(hook.count, 0) << name << ": nothing is allocated";
    EXPECT_EQ(hook.live, live) << name;
  }
}

// The largest sizes are refused everywhere (no memory holds them), with byte counts that do not
// overflow: 2^31-1 items of no dimension.
TEST(UsableMemory, TheLargestSizesAreRefusedWithoutOverflow) {
  double* norows[1] = {nullptr};
  int* nomask[1] = {nullptr};
  cluster::AllocHook& hook = cluster::allochook();
  hook.count = 0;
  EXPECT_EQ(distancematrix(0, INT_MAX, norows, nomask, ones, 'e', 1), nullptr);
  EXPECT_EQ(treecluster(0, INT_MAX, norows, nomask, ones, 1, 'e', 'a', nullptr), nullptr);
  EXPECT_EQ(hook.count, 0);
}

// frontrank's outputs (n x n and n doubles) and tables (n ints, n rows of ceil(n/64) words of bits,
// the objectives padded to whole words): under a real limit of footprint(5000, 2) bytes its check
// passes 5000 candidates and refuses 5001.
TEST(UsableMemory, FrontrankFootprint) {
  const auto bytes = [](std::uint64_t n, std::uint64_t m) {
    const std::uint64_t words = (n + 63) / 64;
    return 8 * (n * n + n) + 4 * n + 8 * n * words + 8 * 64 * words * m;
  };
  for (std::size_t n : {0, 1, 63, 64, 65, 1000, 20000})
    for (std::size_t m : {0, 1, 3}) EXPECT_EQ(frontrank::footprint(n, m), bytes(n, m)) << n << " " << m;

  EXPECT_TRUE(withlimit(RLIMIT_DATA, frontrank::footprint(5000, 2), [](std::uint64_t) {
    return common::fitsinmemory(frontrank::footprint(5000, 2)) &&
           !common::fitsinmemory(frontrank::footprint(5001, 2));
  }));
  EXPECT_EQ(frontrank::footprint(std::size_t(INT_MAX) + 1, 1), kTooLarge);
  EXPECT_EQ(frontrank::footprint(1, std::size_t(INT_MAX) + 1), kTooLarge);
  EXPECT_FALSE(common::fitsinmemory(frontrank::footprint(INT_MAX, INT_MAX)));
}

}  // namespace
