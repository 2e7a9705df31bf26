// Metric selection, sorting (NaN included), ranks with ties, and the two rank-based measures.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "testing.h"

using cluster::DistanceMeasure;
using testing_support::Matrix;
using testing_support::same_bits;

namespace {

// Checks a letter-to-function lookup, an index sort, tie-averaged ranks and the two distances
// computed from ranks. The distance cases build small matrices, and most pass them through the
// helper ranked, which supplies unit weights unless a case brings its own. Results with a known
// value are compared as numbers, while two routes to the same result, such as masked against
// reduced or transposed against plain, must agree bit for bit. Out-of-memory cases store the
// outcome in a local variable, so that the second callback of sweep_allocations can check it.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(Setmetric, CodesAndFallback) {
  // Codes are case-sensitive: 'C' and 'S' must give euclid like an unknown letter, not correlation
  // or spearman.
  const struct {
    char code;
    DistanceMeasure f;
  } table[] = {{'e', cluster::euclid},        {'b', cluster::cityblock},     {'c', cluster::correlation},
               {'a', cluster::acorrelation},  {'u', cluster::ucorrelation},  {'x', cluster::uacorrelation},
               {'s', cluster::spearman},      {'k', cluster::kendall},       {'E', cluster::euclid},
               {'C', cluster::euclid},        {'S', cluster::euclid},        {'z', cluster::euclid},
               {'0', cluster::euclid},        {'\0', cluster::euclid}};
  for (const auto& row : table) EXPECT_EQ(cluster::setmetric(row.code), row.f) << row.code;
}

TEST(Sort, OrdersIndicesByValue) {
  const double values[] = {3, 1, 2};
  int index[3];
  sort(3, values, index);
  EXPECT_EQ(std::vector<int>(index, index + 3), (std::vector<int>{1, 2, 0}));
  // The 42 shows whether a count of zero or below wrote anything to the index array.
  int untouched[1] = {42};
  sort(0, values, untouched);
  sort(-5, values, untouched);
  EXPECT_EQ(untouched[0], 42);
}

TEST(Sort, NaNSortsLastAndEverythingElseInOrder) {
  std::mt19937 generator(7);
  for (int trial = 0; trial < 200; trial++) {
    const int n = 1 + static_cast<int>(generator() % 300);
    std::vector<double> values(n);
    for (double& v : values) {
      // NaN, inf and -inf each get one kind in eight; the rest are integers from -10 to 9, so long
      // arrays hold many ties.
      const unsigned kind = generator() % 8;
      v = kind == 0 ? nan : kind == 1 ? inf : kind == 2 ? -inf : static_cast<double>(generator() % 20) - 10;
    }
    std::vector<int> index(n);
    sort(n, values.data(), index.data());
    std::vector<int> seen(index);
    std::sort(seen.begin(), seen.end());
    for (int k = 0; k < n; k++) ASSERT_EQ(seen[k], k);
    // ASSERT_LE fails on NaN, so neighbours are compared up to the first NaN, and everything from
    // there on must be NaN.
    const auto firstnan = std::find_if(index.begin(), index.end(), [&](int i) { return std::isnan(values[i]); });
    for (auto it = firstnan; it != index.end(); ++it) ASSERT_TRUE(std::isnan(values[*it]));
    for (auto it = index.begin(); it + 1 < firstnan; ++it) ASSERT_LE(values[*it], values[*(it + 1)]);
  }
}

TEST(Getrank, TiesShareTheirMeanPosition) {
  // In the first case 5, 10, 20, 20 take positions 0 to 3, so both 20s get (2 + 3) / 2 = 2.5. In
  // the last, three 1s share positions 0 to 2 and two 3s share 4 and 5.
  const struct {
    std::vector<double> values, ranks;
  } cases[] = {{{10, 20, 20, 5}, {1, 2.5, 2.5, 0}},
               {{7, 7, 7}, {1, 1, 1}},
               {{42}, {0}},
               {{3, 1, 2, 1, 3, 1}, {4.5, 1, 3, 1, 4.5, 1}}};
  for (const auto& c : cases) {
    double* rank = cluster::getrank(static_cast<int>(c.values.size()), c.values.data());
    ASSERT_NE(rank, nullptr);
    EXPECT_EQ(std::vector<double>(rank, rank + c.values.size()), c.ranks);
    cluster::release(rank);
  }
}

TEST(Getrank, ReportsExhaustedMemory) {
  const double values[] = {4, 2, 2, 9};
  bool ranked = false;
  testing_support::sweep_allocations(
      [&] {
        double* rank = cluster::getrank(4, values);
        ranked = rank != nullptr;
        cluster::release(rank);
      },
      [&](long k) { EXPECT_FALSE(ranked) << "allocation " << k; });
}

// Distance between rows 0 and 1 under a rank measure.
double ranked(DistanceMeasure f, Matrix m, const std::vector<double>& weight = {}) {
  std::vector<double> w = weight.empty() ? std::vector<double>(m.ncols, 1.0) : weight;
  return f(m.ncols, m.data(), m.data(), m.mask(), m.mask(), w.data(), 0, 1, 0);
}

TEST(RankDistances, DocumentedValues) {
  const struct {
    std::vector<double> rows;
    double spearman, kendall;
  } cases[] = {
      {{1, 2, 3, 10, 20, 30}, 0.0, 0.0},
      {{1, 2, 3, 30, 20, 10}, 2.0, 2.0},
      {{5, 5, 5, 1, 2, 3}, 1.0, 1.0},   // item 1 constant
      {{1, 2, 3, 4, 4, 4}, 1.0, 1.0},   // item 2 constant
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.rows.size() / 2);
    EXPECT_EQ(ranked(cluster::spearman, Matrix(2, n, c.rows)), c.spearman);
    EXPECT_EQ(ranked(cluster::kendall, Matrix(2, n, c.rows)), c.kendall);
  }
  // Of the three pairs two agree and one disagrees, so Kendall gives 1 - 1/3. The ranks 0, 1, 2
  // and 0, 2, 1 have covariance 1/3 and variance 2/3, so Spearman gives 1 - 1/2.
  Matrix swapped(2, 3, {1, 2, 3, 1, 3, 2});
  EXPECT_NEAR(ranked(cluster::kendall, swapped), 2.0 / 3.0, 1e-15);
  EXPECT_NEAR(ranked(cluster::spearman, swapped), 0.5, 1e-15);
}

TEST(RankDistances, TooFewSharedDimensions) {
  Matrix none(2, 2, {1, nan, nan, 2}, {1, 0, 0, 1});
  EXPECT_EQ(ranked(cluster::spearman, none), 0.0);
  EXPECT_EQ(ranked(cluster::kendall, none), 0.0);
  // Dimension 0 alone is shared: Spearman ranks one value, finds zero variance and gives 1, while
  // Kendall has no pair to compare and gives 0.
  Matrix one(2, 3, {1, 5, nan, 2, nan, 7}, {1, 1, 0, 1, 0, 1});
  EXPECT_EQ(ranked(cluster::spearman, one), 1.0);
  EXPECT_EQ(ranked(cluster::kendall, one), 0.0);
  // Null arrays make sure that the measures return on ndims before they read a cell.
  for (int ndims : {0, -3}) {
    EXPECT_EQ(cluster::spearman(ndims, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 0), 0.0);
    EXPECT_EQ(cluster::kendall(ndims, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 0), 0.0);
  }
}

TEST(RankDistances, IgnoreWeightsAndRankOnlySharedDimensions) {
  Matrix m(2, 5, {3, 1, 4, 1, 5, 9, 2, 6, 5, 3});
  for (DistanceMeasure f : {cluster::spearman, cluster::kendall}) {
    const double unit = ranked(f, m);
    EXPECT_TRUE(same_bits(ranked(f, m, {0, 0, 0, 0, 0}), unit));
    EXPECT_TRUE(same_bits(ranked(f, m, {-2, 7, 0.5, 1e9, 3}), unit));
  }
  // Dimension 2 missing in item 2 leaves both items ranked over dimensions 0, 1, 3, 4.
  Matrix masked(2, 5, {3, 1, 4, 1, 5, 9, 2, nan, 5, 3}, {1, 1, 1, 1, 1, 1, 1, 0, 1, 1});
  // Were the 4 of item 1 still ranked, its 5 would have rank 4 instead of 3.
  Matrix reduced(2, 4, {3, 1, 1, 5, 9, 2, 5, 3});
  for (DistanceMeasure f : {cluster::spearman, cluster::kendall})
    EXPECT_TRUE(same_bits(ranked(f, masked), ranked(f, reduced)));
}

TEST(RankDistances, TransposeComparesColumns) {
  Matrix m(4, 3, {1, 8, 3, 2, 6, 3, 3, 7, 1, 4, 5, 0}, {1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1});
  Matrix t = m.transposed();
  const std::vector<double> w(4, 1.0);
  for (DistanceMeasure f : {cluster::spearman, cluster::kendall})
    for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++)
        EXPECT_TRUE(same_bits(f(4, m.data(), m.data(), m.mask(), m.mask(), w.data(), a, b, 1),
                              f(4, t.data(), t.data(), t.mask(), t.mask(), w.data(), a, b, 0)));
}

TEST(RankDistances, SpearmanTurnsExhaustedMemoryIntoZero) {
  Matrix m(2, 4, {1, 2, 3, 4, 4, 1, 2, 3});
  const std::vector<double> w(4, 1.0);
  // These distances run from 0 to 2, so -1 would show that the lambda stored nothing.
  double result = -1;
  const long total = testing_support::sweep_allocations(
      [&] { result = cluster::spearman(4, m.data(), m.data(), m.mask(), m.mask(), w.data(), 0, 1, 0); },
      [&](long k) { EXPECT_EQ(result, 0.0) << "allocation " << k; });
  EXPECT_EQ(total, 6);  // two copies, then a rank array and an index array for each ranking
}

}  // namespace
