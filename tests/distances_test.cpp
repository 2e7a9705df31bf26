// The closed-form distance measures: the documented values, the special cases in their order,
// masks, weights and the transpose flag.
#include <cmath>
#include <limits>

#include "testing.h"

using cluster::DistanceMeasure;
using testing_support::Matrix;
using testing_support::same_bits;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

struct Measure {
  const char* name;
  DistanceMeasure f;
};
const Measure closed_form[] = {{"euclid", cluster::euclid},           {"cityblock", cluster::cityblock},
                               {"correlation", cluster::correlation}, {"acorrelation", cluster::acorrelation},
                               {"ucorrelation", cluster::ucorrelation}, {"uacorrelation", cluster::uacorrelation}};

// Distance between rows 0 and 1 of a two-row matrix.
double between(DistanceMeasure f, Matrix m, const std::vector<double>& weight) {
  return f(m.ncols, m.data(), m.data(), m.mask(), m.mask(), weight.data(), 0, 1, 0);
}

TEST(ClosedFormDistances, DocumentedValues) {
  struct Case {
    DistanceMeasure f;
    std::vector<double> rows;  // two rows of equal length
    std::vector<double> weight;
    double expected;
  } cases[] = {
      {cluster::euclid, {1, 2, 3, 5}, {1, 1}, 6.5},
      {cluster::euclid, {1, 2, 3, 5}, {1, 3}, 7.75},
      {cluster::cityblock, {1, 2, 3, 5}, {1, 1}, 2.5},
      {cluster::correlation, {1, 2, 3, 3, 2, 1}, {1, 1, 1}, 2.0},
      {cluster::acorrelation, {1, 2, 3, 3, 2, 1}, {1, 1, 1}, 0.0},
      {cluster::ucorrelation, {1, 2, -1, -2}, {1, 1}, 2.0},
      {cluster::uacorrelation, {1, 2, -1, -2}, {1, 1}, 0.0},
      // A constant item has no variance: exactly 1 under the centred correlations.
      {cluster::correlation, {1, 1, 1, 4, 7, 2}, {1, 1, 1}, 1.0},
      {cluster::acorrelation, {4, 7, 2, 1, 1, 1}, {1, 1, 1}, 1.0},
      // An all-zero item gives 1 under the uncentred correlations.
      {cluster::ucorrelation, {0, 0, 3, 4}, {1, 1}, 1.0},
      {cluster::uacorrelation, {3, 4, 0, 0}, {1, 1}, 1.0},
      // Identical items.
      {cluster::euclid, {2.5, -1, 2.5, -1}, {1, 1}, 0.0},
      {cluster::cityblock, {2.5, -1, 2.5, -1}, {1, 1}, 0.0},
  };
  for (const Case& c : cases) {
    const int ncols = static_cast<int>(c.rows.size() / 2);
    EXPECT_EQ(between(c.f, Matrix(2, ncols, c.rows), c.weight), c.expected);
  }
}

TEST(ClosedFormDistances, OneSharedDimensionGivesOneUnderCentredCorrelations) {
  Matrix m(2, 3, {1, nan, 5, 9, 2, nan}, {1, 0, 1, 1, 1, 0});
  EXPECT_EQ(between(cluster::correlation, m, {1, 1, 1}), 1.0);
  EXPECT_EQ(between(cluster::acorrelation, m, {1, 1, 1}), 1.0);
}

TEST(ClosedFormDistances, NoDimensionsOrNoSharedDimensionGiveZero) {
  Matrix disjoint(2, 3, {1, nan, 3, nan, 5, nan}, {1, 0, 1, 0, 1, 0});
  for (const Measure& m : closed_form) {
    EXPECT_EQ(between(m.f, disjoint, {1, 1, 1}), 0.0) << m.name;
    // ndims of 0 or less reads nothing: null matrices prove it.
    for (int ndims : {0, -1, -100})
      EXPECT_EQ(m.f(ndims, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 0), 0.0) << m.name;
  }
}

TEST(ClosedFormDistances, SharedWeightsSummingToZero) {
  // Weights 1 and -1 sum to exactly 0: the weighted-mean measures give 0.
  Matrix m(2, 2, {1, 2, 3, 7});
  for (DistanceMeasure f : {cluster::euclid, cluster::cityblock, cluster::correlation, cluster::acorrelation})
    EXPECT_EQ(between(f, m, {1, -1}), 0.0);
  // All weights 0: the uncentred measures see shared dimensions with Sxx of 0 and give 1.
  for (DistanceMeasure f : {cluster::euclid, cluster::cityblock, cluster::correlation, cluster::acorrelation})
    EXPECT_EQ(between(f, m, {0, 0}), 0.0);
  for (DistanceMeasure f : {cluster::ucorrelation, cluster::uacorrelation}) EXPECT_EQ(between(f, m, {0, 0}), 1.0);
}

TEST(ClosedFormDistances, MissingValuesAreNeverReadAndNaNPropagates) {
  // A NaN behind a mask of 0 changes nothing.
  Matrix masked(2, 3, {1, nan, 3, 4, 5, 9}, {1, 0, 1, 1, 1, 1});
  Matrix reduced(2, 2, {1, 3, 4, 9});
  for (const Measure& m : closed_form)
    EXPECT_TRUE(same_bits(between(m.f, masked, {2, 7, 0.5}), between(m.f, reduced, {2, 0.5}))) << m.name;
  // A NaN that is shared passes every special-case test and gives NaN.
  Matrix shared(2, 3, {1, nan, 3, 4, 5, 9});
  for (const Measure& m : closed_form) EXPECT_TRUE(std::isnan(between(m.f, shared, {1, 1, 1}))) << m.name;
  // The special cases are tested in order: a constant item 1 gives 1 before item 2's NaN is seen.
  Matrix constant(2, 2, {1, 1, nan, 2});
  EXPECT_EQ(between(cluster::correlation, constant, {1, 1}), 1.0);
  Matrix nanfirst(2, 2, {nan, 2, 1, 1});
  EXPECT_EQ(between(cluster::correlation, nanfirst, {1, 1}), 1.0) << "Vx is NaN, not <= 0; then Vy is 0";
  Matrix nanweight(2, 2, {1, 2, 3, 5});
  EXPECT_TRUE(std::isnan(between(cluster::euclid, nanweight, {nan, 1})));
}

TEST(ClosedFormDistances, TransposeComparesColumnsOfOneOrTwoMatrices) {
  Matrix m(3, 4, {1, 2, 3, 4, 5, 6.5, 7, 8, -9, 10, 11, 0.25}, {1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1});
  Matrix t = m.transposed();
  const std::vector<double> weight = {0.5, 2, 1.5};
  for (const Measure& f : closed_form)
    for (int a = 0; a < 4; a++)
      for (int b = 0; b < 4; b++) {
        const double columns = f.f(3, m.data(), m.data(), m.mask(), m.mask(), weight.data(), a, b, 1);
        const double rows = f.f(3, t.data(), t.data(), t.mask(), t.mask(), weight.data(), a, b, 0);
        EXPECT_TRUE(same_bits(columns, rows)) << f.name << " " << a << " " << b;
      }
  // Two different matrices: item 1 of the first against item 0 of the second.
  Matrix other(1, 3, {1, 1, 1});
  Matrix first(2, 3, {0, 0, 0, 2, 3, 4});
  EXPECT_EQ(cluster::euclid(3, first.data(), other.data(), first.mask(), other.mask(), weight.data(), 1, 0, 0),
            (0.5 * 1 + 2 * 4 + 1.5 * 9) / 4.0);
}

TEST(ClosedFormDistances, EvaluationOrderIsFixed) {
  // Values whose sums round differently under another grouping: the result must equal the sums
  // gathered in dimension order and combined as written.
  const std::vector<double> x = {0.1, 1e16, -1e16, 0.3, 7.7}, y = {0.7, 3.3, 1e-3, 2e15, -0.9};
  const std::vector<double> w = {0.3, 1.7, 2.9, 0.11, 5};
  std::vector<double> both(x);
  both.insert(both.end(), y.begin(), y.end());
  Matrix m(2, 5, both);
  double sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, se = 0, sb = 0;
  for (int d = 0; d < 5; d++) {
    const double t = x[d] - y[d];
    se += w[d] * t * t;
    sb += w[d] * std::fabs(t);
    sw += w[d];
    sx += w[d] * x[d];
    sy += w[d] * y[d];
    sxx += w[d] * x[d] * x[d];
    syy += w[d] * y[d] * y[d];
    sxy += w[d] * x[d] * y[d];
  }
  const double vx = sxx - sx * sx / sw, vy = syy - sy * sy / sw;
  EXPECT_TRUE(same_bits(between(cluster::euclid, m, w), se / sw));
  EXPECT_TRUE(same_bits(between(cluster::cityblock, m, w), sb / sw));
  EXPECT_TRUE(same_bits(between(cluster::correlation, m, w), 1 - (sxy - sx * sy / sw) / std::sqrt(vx * vy)));
  EXPECT_TRUE(same_bits(between(cluster::acorrelation, m, w), 1 - std::fabs(sxy - sx * sy / sw) / std::sqrt(vx * vy)));
  EXPECT_TRUE(same_bits(between(cluster::ucorrelation, m, w), 1 - sxy / std::sqrt(sxx * syy)));
  EXPECT_TRUE(same_bits(between(cluster::uacorrelation, m, w), 1 - std::fabs(sxy) / std::sqrt(sxx * syy)));
}

}  // namespace
