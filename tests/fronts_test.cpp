// Non-dominated sorting: the documented examples and the fast analysis compared with a plain
// transcription (dominated lists of ints, counts of <= and >= per pair) on random candidates.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "fronts.h"

namespace {

// Front f occupies the n cells from fronts[f * n], its candidates first and -1 in the rest;
// sizes[f] is the number of candidates in it.
struct Fronts {
  std::vector<double> fronts, sizes;
};

Fronts fast(int n, int m, const std::vector<double>& objectives) {
  std::vector<double> values(frontrank::valuecount(n, m));
  std::vector<int> count(n);
  std::vector<std::uint64_t> dominated(n * frontrank::words(n));
  // The outputs start at 7 rather than at -1 or 0, so padding or a zero size that fsort fails to
  // write shows as a difference.
  Fronts out{std::vector<double>(n * n, 7.0), std::vector<double>(n, 7.0)};
  frontrank::indsort(n, m, objectives.data(), values.data(), count.data(), dominated.data());
  frontrank::fsort(n, count.data(), dominated.data(), out.fronts.data(), out.sizes.data());
  return out;
}

// indsort and fsort exactly as documented.
Fronts plain(int n, int m, const std::vector<double>& obj) {
  std::vector<int> count(n, 0), listed(n, 0), list(n * n, -1);
  for (int i = 0; i < n; i++)
    for (int k = 0; k < n; k++) {
      if (k == i) continue;
      // Smaller is better: i dominates k when k is >= i in all m objectives but not <= in all of
      // them. Equal vectors give ge == le == m and a NaN fails both comparisons, so neither kind
      // of pair is related.
      int ge = 0, le = 0;
      for (int a = 0; a < m; a++) {
        ge += obj[k * m + a] >= obj[i * m + a];
        le += obj[k * m + a] <= obj[i * m + a];
      }
      if (ge == m && le < m)
        list[i * n + listed[i]++] = k;
      else if (le == m && ge < m)
        count[i]++;
    }
  Fronts out{std::vector<double>(n * n, -1.0), std::vector<double>(n, 0.0)};
  // Without candidates there is no sizes[0] to count in.
  if (n == 0) return out;
  for (int i = 0; i < n; i++)
    if (count[i] == 0) out.fronts[static_cast<int>(out.sizes[0]++)] = i;
  for (int f = 0;;) {
    // An empty front can release nobody, and a front of all n candidates leaves nobody to release.
    if (out.sizes[f] == 0 || out.sizes[f] == n) break;
    for (int r = 0; r < out.sizes[f]; r++) {
      const int g = static_cast<int>(out.fronts[f * n + r]);
      for (int e = 0; e < listed[g]; e++) {
        const int h = list[g * n + e];
        // A candidate joins the next front when its last dominator is passed, so the order within
        // a front is the order of release. For the objectives 3, 2, 1 the counts are 2, 1, 0:
        // front 0 is {2}, which lowers the other two to 1 and 0 and so releases candidate 1, which
        // in turn releases candidate 0.
        if (--count[h] == 0) out.fronts[(f + 1) * n + static_cast<int>(out.sizes[f + 1]++)] = h;
      }
    }
    if (++f == n) break;
  }
  return out;
}

TEST(Fronts, DocumentedExamples) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    int n, m;
    std::vector<double> objectives, fronts, sizes;
  };
  const Case cases[] = {
      {"example", 4, 2, {1, 2, 2, 1, 2, 2, 3, 3},
       {0, 1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1, -1, -1, -1, -1}, {2, 1, 1, 0}},
      {"one candidate", 1, 3, {5, 6, 7}, {0}, {1}},
      {"trade-off", 3, 2, {1, 3, 2, 2, 3, 1}, {0, 1, 2, -1, -1, -1, -1, -1, -1}, {3, 0, 0}},
      {"no objectives", 2, 0, {}, {0, 1, -1, -1}, {2, 0}},
      {"chain", 3, 1, {3, 2, 1}, {2, -1, -1, 1, -1, -1, 0, -1, -1}, {1, 1, 1}},
      {"identical", 3, 2, {1, 1, 2, 2, 1, 1}, {0, 2, -1, 1, -1, -1, -1, -1, -1}, {2, 1, 0}},
      {"NaN frees nobody", 3, 2, {1, 1, nan, 5, 2, 2}, {0, 1, -1, 2, -1, -1, -1, -1, -1}, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    const Fronts got = fast(c.n, c.m, c.objectives);
    EXPECT_EQ(got.fronts, c.fronts) << c.what;
    EXPECT_EQ(got.sizes, c.sizes) << c.what;
  }
  EXPECT_TRUE(fast(0, 2, {}).fronts.empty()) << "no candidates: nothing is read or written";
}

// Few distinct values give many ties, equal vectors and long chains; sizes cross word borders.
TEST(Fronts, EqualThePlainAlgorithmOnRandomCandidates) {
  std::mt19937 generator(5);
  for (int trial = 0; trial < 300; trial++) {
    const int n = static_cast<int>(generator() % 150), m = static_cast<int>(generator() % 5);
    std::uniform_int_distribution<int> value(0, 1 + trial % 9);
    std::vector<double> objectives(n * m);
    // One trial in ten replaces about one value in twenty by NaN.
    for (double& x : objectives) x = trial % 10 == 9 && generator() % 20 == 0 ? std::nan("") : value(generator);
    const Fronts got = fast(n, m, objectives), want = plain(n, m, objectives);
    // Candidate numbers and the -1 padding are compared exactly, so the order inside each front
    // must agree too.
    ASSERT_EQ(got.fronts, want.fronts) << "trial " << trial;
    ASSERT_EQ(got.sizes, want.sizes) << "trial " << trial;
  }
}

}  // namespace
