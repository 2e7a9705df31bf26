// clusterdistance: the worked table, the checks that come before the rule, what centroids leave
// out, and the shortest and longest distances over many pairs on several threads.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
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

// 's' and 'x' over 300 x 300 pairs of 24 dimensions (enough for 8 threads) give the distance on
// which the plain scan of the pairs in list order ends, bit for bit, at every thread count: on
// values of 0 and 1, so that the extremes tie among many pairs, and with NaN and infinite values
// too. Three dimensions of weight -4 hold 0 everywhere: a pair that has only those is at distance
// -0, a pair of equal items otherwise at +0. The first pair is of equal items, the pairs with -0
// come later, and the first zero met must be the one kept.
TEST(ClusterdistanceTest, ShortestAndLongestOverManyPairsAreThoseOfThePlainScanAtEveryThreadCount) {
  constexpr int n = 600, ndims = 24, half = n / 2;
  std::mt19937 generator(41);
  std::vector<double> weight(ndims, 1.0);
  for (int k = 0; k < 3; k++) weight[k] = -4.0;
  const struct {
    const char* name;
    double nan, inf;  // the share of such values
  } kinds[] = {{"ties", 0, 0}, {"nan and infinities", 0.002, 0.002}};
  for (const auto& kind : kinds) {
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> values(n * ndims);
    std::vector<int> present(n * ndims, 1);
    for (int i = 0; i < n; i++)
      for (int k = 3; k < ndims; k++) {
        const double r = u(generator);
        double& v = values[i * ndims + k];
        v = r < kind.nan ? NAN : r < kind.nan + kind.inf ? INFINITY : (generator() % 8 == 0);
        if (i < 2) v = k % 2;                                  // items 0 and 1 are equal
        if (i >= half && i % 4 == 0) present[i * ndims + k] = 0;  // only weight -4 left
      }
    Matrix m(n, ndims, values, present);
    std::vector<int> first, second;
    for (int i = 0; i < n; i++) (i % 2 ? second : first).push_back(i);
    for (char rule : {'s', 'x'}) {
      double want = rule == 's' ? DBL_MAX : 0.0;
      for (int a : first)
        for (int b : second) {
          const double d =
              cluster::euclid(ndims, m.data(), m.data(), m.mask(), m.mask(), weight.data(), a, b, 0);
          if (rule == 's' ? want > d : d > want) want = d;
        }
      for (const char* threads : {"1", "2", "3", "8"}) {
        testing_support::Setting setting("CLUSTER_NUM_THREADS", threads);
        const double got = distance(m, first, second, 'e', rule, 0, weight);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << kind.name << ", rule " << rule << ", " << threads << " threads: " << got << " for "
            << want << (std::signbit(want) ? " (negative)" : "");
      }
    }
  }
  static_assert(half * half * ndims > (1 << 21), "enough work for 8 threads");
}

// 'v' over 700 x 500 pairs (more than one block of the threads' buffers, the last one partly
// filled) adds the distances in pair order at every thread count: on values in tenths, whose
// sums round differently in any other order, and with items named more than once.
TEST(ClusterdistanceTest, AverageOverManyPairsAddsThemInPairOrderAtEveryThreadCount) {
  constexpr int n = 400, ndims = 8;
  std::mt19937 generator(43);
  std::vector<double> values(n * ndims);
  for (double& v : values) v = static_cast<int>(generator() % 1000) / 10.0;
  Matrix m(n, ndims, values, std::vector<int>(n * ndims, 1));
  std::vector<double> weight(ndims, 1.0);
  std::vector<int> first(700), second(500);
  for (int& item : first) item = static_cast<int>(generator() % n);
  for (int& item : second) item = static_cast<int>(generator() % n);
  double sum = 0;
  for (int a : first)
    for (int b : second)
      sum += cluster::euclid(ndims, m.data(), m.data(), m.mask(), m.mask(), weight.data(), a, b, 0);
  const double want = sum / (700.0 * 500.0);
  for (const char* threads : {"1", "2", "3", "8"}) {
    testing_support::Setting setting("CLUSTER_NUM_THREADS", threads);
    const double got = distance(m, first, second, 'e', 'v', 0, weight);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << threads << " threads: " << got;
  }
}

}  // namespace
