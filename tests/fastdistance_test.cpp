// The full-mask, unit-weight loops against the measures, pair by pair, row by row.
#include <cmath>
#include <random>

#include "testing.h"

using testing_support::Matrix;
using testing_support::same_bits;

namespace {

TEST(FastDistances, AppliesToClosedFormsWithFullMaskAndUnitWeightsAndToSpearmanWithFullMask) {
  Matrix m(3, 2, {1, 2, 3, 4, 5, 6});
  // With transpose 0 the first two weights count, with transpose 1 all three. The 2 in the middle
  // falls in both ranges, so it rules out euclid either way.
  const double unit[] = {1, 1, 1}, other[] = {1, 2, 1};
  for (char metric : {'e', 'b', 'c', 'a', 'u', 'x', 's'})
    EXPECT_TRUE(cluster::FastDistances::applies(cluster::setmetric(metric), 3, 2, m.mask(), unit, 0));
  EXPECT_FALSE(cluster::FastDistances::applies(cluster::kendall, 3, 2, m.mask(), unit, 0));
  EXPECT_TRUE(cluster::FastDistances::applies(cluster::spearman, 3, 2, m.mask(), other, 0))
      << "spearman ignores the weights";
  EXPECT_FALSE(cluster::FastDistances::applies(cluster::euclid, 3, 2, m.mask(), other, 0));
  EXPECT_TRUE(cluster::FastDistances::applies(cluster::euclid, 3, 2, m.mask(), unit, 1));
  EXPECT_FALSE(cluster::FastDistances::applies(cluster::euclid, 3, 2, m.mask(), other, 1));
  EXPECT_FALSE(cluster::FastDistances::applies(cluster::euclid, 3, 0, m.mask(), unit, 0));
  // Clearing a single cell must switch off the fast loops for spearman as well: it ignores the
  // weights, but not the mask.
  m.present[2][1] = 0;
  EXPECT_FALSE(cluster::FastDistances::applies(cluster::euclid, 3, 2, m.mask(), unit, 0));
  EXPECT_FALSE(cluster::FastDistances::applies(cluster::spearman, 3, 2, m.mask(), unit, 0));
}

TEST(FastDistances, RowsEqualTheMeasure) {
  std::mt19937 generator(21);
  for (int trial = 0; trial < 30; trial++) {
    const int nrows = 1 + static_cast<int>(generator() % 40), ncols = 1 + static_cast<int>(generator() % 40);
    Matrix m(nrows, ncols);
    // Odd trials draw 0, 1 or 2, which gives many ties. Even ones scale a 32-bit draw by 2 to the
    // power -20; products of two such values can need more than 53 bits, so a different order of
    // summing can show in the last bit.
    for (auto& row : m.values)
      for (double& v : row) v = trial % 2 ? static_cast<double>(generator() % 3) : std::ldexp(static_cast<double>(generator()), -20);
    for (int transpose : {0, 1}) {
      const int nitems = transpose ? ncols : nrows, ndims = transpose ? nrows : ncols;
      const std::vector<double> unit(ndims, 1.0);
      for (char metric : {'e', 'b', 'c', 'a', 'u', 'x', 's'}) {
        const cluster::DistanceMeasure measure = cluster::setmetric(metric);
        cluster::FastDistances fast;
        // prepare receives neither mask nor weights, so the caller must see to a full mask and
        // unit weights; here the matrix has no holes and the measure gets weights of 1.
        ASSERT_TRUE(fast.prepare(measure, nrows, ncols, m.data(), transpose));
        std::vector<double> out(nitems);
        for (int i = 0; i < nitems; i++) {
          // Only the entries before i are compared, the ones a lower-triangular matrix keeps; for
          // item 0 there are none.
          fast.row(i, out.data());
          for (int j = 0; j < i; j++)
            ASSERT_TRUE(same_bits(out[j], measure(ndims, m.data(), m.data(), m.mask(), m.mask(), unit.data(), i, j, transpose)))
                << metric << " (" << i << ", " << j << ")";
        }
      }
    }
  }
}

}  // namespace
