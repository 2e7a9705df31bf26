// mean, and median with the permutation it leaves behind.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "testing.h"

namespace {

TEST(Mean, SumsInIndexOrder) {
  const double x[] = {1, 2, 3, 4};
  EXPECT_EQ(mean(4, x), 2.5);
  // Neighbouring doubles near 1e16 are 2 apart, so 1e16 + 1 rounds back to 1e16. In index order
  // only the last 1 survives and the mean is 0.25; adding the large values first would give 0.5.
  const double y[] = {1e16, 1, -1e16, 1};
  EXPECT_EQ(mean(4, y), ((1e16 + 1) - 1e16 + 1) / 4);
  EXPECT_TRUE(std::isnan(mean(0, nullptr)));
  EXPECT_EQ(mean(-2, nullptr), 0.0);
}

// The exact order left behind is part of what is checked, so a selection that finds the right
// median but moves the elements differently fails. For the six values 1 to 6 the two middle ones
// are 3 and 4, hence 3.5.
TEST(Median, DocumentedResultsAndPermutations) {
  const struct {
    std::vector<double> in;
    double median;
    std::vector<double> after;
  } cases[] = {
      {{}, 0.0, {}},
      {{4.5}, 4.5, {4.5}},
      {{3, 1}, 2.0, {3, 1}},
      {{5, 1, 4, 2, 3}, 3, {2, 1, 3, 4, 5}},
      {{6, 5, 1, 4, 2, 3}, 3.5, {3, 2, 1, 4, 5, 6}},
      {{2, 2, 2, 2}, 2, {2, 2, 2, 2}},
      {{1, 2, 2, 2, 3}, 2, {1, 2, 2, 2, 3}},
  };
  for (const auto& c : cases) {
    std::vector<double> x = c.in;
    EXPECT_EQ(median(static_cast<int>(x.size()), x.data()), c.median);
    EXPECT_EQ(x, c.after);
  }
  EXPECT_EQ(median(-1, nullptr), 0.0);
}

TEST(Median, ExactOnRandomArraysWithTies) {
  std::mt19937 generator(3);
  for (int trial = 0; trial < 3000; trial++) {
    const int n = 1 + static_cast<int>(generator() % 40);
    const int spread = 1 + static_cast<int>(generator() % 10);
    std::vector<double> x(n);
    // A small spread forces ties, and a spread of 1 makes all values equal in even trials. Odd
    // trials add quarters, which doubles hold exactly, so the medians can be compared without a
    // tolerance.
    for (double& v : x) v = static_cast<double>(generator() % spread) + (trial % 2 ? 0.25 * (generator() % 4) : 0);
    std::vector<double> sorted(x);
    std::sort(sorted.begin(), sorted.end());
    const double expected = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5;
    std::vector<double> work(x);
    ASSERT_EQ(median(n, work.data()), expected);
    std::sort(work.begin(), work.end());
    ASSERT_EQ(work, sorted) << "the values are only permuted";
  }
}

TEST(Median, EndsWithinTheArrayWhateverTheValues) {
  // NaN makes the result unspecified, but the selection must stay inside the array and end.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::mt19937 generator(5);
  for (int trial = 0; trial < 20000; trial++) {
    const int n = 1 + static_cast<int>(generator() % 12);
    std::vector<double> x(n);
    for (double& v : x) {
      // Two kinds in five are finite, drawn from 0 to 2, so NaN and infinities mix with ties in
      // arrays of at most 12 elements. The result is ignored.
      const unsigned kind = generator() % 5;
      v = kind == 0 ? nan : kind == 1 ? inf : kind == 2 ? -inf : static_cast<double>(generator() % 3);
    }
    median(n, x.data());
  }
}

}  // namespace
