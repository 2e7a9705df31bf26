// clusterdistance: the worked table, the checks that come before the rule, and what centroids
// leave out.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "hierarchy.h"

namespace {

using testing_support::Matrix;

double distance(Matrix& m, const std::vector<int>& a, const std::vector<int>& b, char metric,
                char method, int transpose = 0, std::vector<double> weight = {}) {
  if (weight.empty()) weight.assign(transpose ? m.nrows : m.ncols, 1.0);
  return clusterdistance(m.nrows, m.ncols, m.data(), m.mask(), weight.data(),
                         static_cast<int>(a.size()), static_cast<int>(b.size()), a.data(),
                         b.data(), metric, method, transpose);
}

TEST(ClusterdistanceTest, FiveItemsUnderEveryRule) {
  Matrix m = hierarchy::five_items();
  const struct {
    char method;
    double expected;
  } cases[] = {{'a', 77.0 / 12}, {'m', 6.75}, {'s', 4}, {'x', 8.5}, {'v', 77.0 / 12}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(distance(m, {0, 1, 2}, {3, 4}, 'b', c.method), c.expected) << c.method;
}

TEST(ClusterdistanceTest, SingleItemsGiveTheMeasureUnderEveryRule) {
  Matrix m(3, 4, {1, 2, 0, 4, 3, -1, 5, 5, 0, 0, 2, 1}, {1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1});
  std::vector<double> weight{1, 2, 0.5, 1};
  for (char metric : {'e', 'b', 'c', 'u', 's', 'k'}) {
    const double measure = cluster::setmetric(metric)(4, m.data(), m.data(), m.mask(), m.mask(),
                                                      weight.data(), 0, 1, 0);
    for (char method : {'a', 'm', 's', 'x', 'v'})
      EXPECT_EQ(distance(m, {0}, {1}, metric, method, 0, weight), measure)
          << metric << " " << method;
  }
}

TEST(ClusterdistanceTest, BadListsGiveMinusOneBeforeTheRuleIsLookedAt) {
  Matrix m = hierarchy::five_items();
  const struct {
    const char* what;
    std::vector<int> a, b;
  } cases[] = {
      {"empty first list", {}, {1}},
      {"empty second list", {0}, {}},
      {"negative item", {0, -1}, {2}},
      {"item equal to nitems", {0}, {5}},
  };
  for (const auto& c : cases)
    for (char method : {'a', 'm', 's', 'x', 'v', 'b'})
      EXPECT_EQ(distance(m, c.a, c.b, 'e', method), -1) << c.what << " " << method;
  EXPECT_EQ(distance(m, {0}, {1}, 'e', 'b'), -2);
  EXPECT_EQ(distance(m, {0}, {1}, 'e', 'A'), -2);
}

TEST(ClusterdistanceTest, SameItemInBothListsIsAtShortestDistanceZero) {
  Matrix m = hierarchy::five_items();
  EXPECT_EQ(distance(m, {1, 2}, {4, 2}, 'e', 's'), 0);
  EXPECT_EQ(distance(m, {1, 2}, {4, 2}, 'b', 's'), 0);
}

TEST(ClusterdistanceTest, CentroidsLeaveOutDimensionsNoMemberHas) {
  // Group {0, 1} has no value in dimension 1; only dimension 0 is compared.
  Matrix m(3, 2, {0, 0, 2, 0, 5, 100}, {1, 0, 1, 0, 1, 1});
  EXPECT_EQ(distance(m, {0, 1}, {2}, 'e', 'a'), 16.0);
  EXPECT_EQ(distance(m, {0, 1}, {2}, 'e', 'm'), 16.0);
}

TEST(ClusterdistanceTest, RepeatedItemsCountAsOftenAsNamed) {
  Matrix m = hierarchy::five_items();
  // 'v': (|0-7| + |0-7| + |1-7|) / 3.
  EXPECT_DOUBLE_EQ(distance(m, {0, 0, 1}, {3}, 'b', 'v'), 20.0 / 3);
  // 'a': mean of 0, 0, 1 against 7.
  EXPECT_DOUBLE_EQ(distance(m, {0, 0, 1}, {3}, 'b', 'a'), 7 - 1.0 / 3);
  // 'm' with a list longer than nitems: the median of eight values, 3.
  EXPECT_EQ(distance(m, {0, 1, 2, 2, 2, 3, 4, 4}, {0}, 'b', 'm'), 3);
}

TEST(ClusterdistanceTest, TransposedItemsAreColumns) {
  std::mt19937 generator(7);
  Matrix m = hierarchy::random_data(generator, 6, 4, true, false);
  Matrix t = m.transposed();
  for (char method : {'a', 'm', 's', 'x', 'v'})
    for (char metric : {'e', 'b', 'c'})
      EXPECT_EQ(distance(t, {0, 3, 5}, {1, 2}, metric, method, 1),
                distance(m, {0, 3, 5}, {1, 2}, metric, method, 0))
          << metric << " " << method;
  EXPECT_EQ(distance(t, {0}, {6}, 'e', 's', 1), -1);  // t has 6 columns
}

TEST(ClusterdistanceTest, CentroidMemoryFailureGivesMinusOne) {
  Matrix m = hierarchy::five_items();
  for (char method : {'a', 'm'}) {
    double result = 0;
    const long total = testing_support::sweep_allocations(
        [&] { result = distance(m, {0, 1, 2}, {3, 4}, 'b', method); },
        [&](long k) { EXPECT_EQ(result, -1) << method << " allocation " << k; });
    EXPECT_GT(total, 0);
  }
}

}  // namespace
