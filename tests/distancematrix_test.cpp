// The distance matrix: shape, the documented values, the fast loop against the plain one, and
// exhausted memory.
#include <cmath>
#include <limits>
#include <random>

#include "testing.h"

using testing_support::free_distance_matrix;
using testing_support::Matrix;
using testing_support::same_bits;

namespace {

// The full list, with 'k' in it, is used just for the small trials of the random test below.
const char metrics[] = {'e', 'b', 'c', 'a', 'u', 'x', 's', 'k'};

TEST(Distancematrix, FewerThanTwoItemsGiveNull) {
  Matrix one(1, 3, {1, 2, 3});
  const double w[] = {1, 1, 1};
  const long before = cluster::allochook().count;
  EXPECT_EQ(distancematrix(1, 3, one.data(), one.mask(), w, 'e', 0), nullptr);
  EXPECT_EQ(distancematrix(0, 3, one.data(), one.mask(), w, 'e', 0), nullptr);
  // Three rows, but transpose 1 makes the single column the only item. The temporaries live until
  // the end of the full expression, so the pointers taken from them stay valid during the call.
  EXPECT_EQ(distancematrix(3, 1, one.transposed().data(), one.transposed().mask(), w, 'e', 1), nullptr);
  EXPECT_EQ(cluster::allochook().count, before) << "nothing is allocated";
}

TEST(Distancematrix, DocumentedValues) {
  // The points are (0,0), (3,4) and (6,8). The distance is the weighted mean of the squared
  // differences with no root taken: (9 + 16) / 2 = 12.5 and (36 + 64) / 2 = 50.
  Matrix m(3, 2, {0, 0, 3, 4, 6, 8});
  const double w[] = {1, 1};
  double** d = distancematrix(3, 2, m.data(), m.mask(), w, 'e', 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d[0], nullptr);
  EXPECT_EQ(d[1][0], 12.5);
  EXPECT_EQ(d[2][0], 50.0);
  EXPECT_EQ(d[2][1], 12.5);
  free_distance_matrix(d, 3);

  // Two items: row 1 holds the one distance. Transposed: the items are the columns.
  Matrix wide(2, 3, {1, 2, 4, 1, 3, 7});
  // With transpose 1 there is one weight for each row. The items are the columns (1,1), (2,3) and
  // (4,7), so the first entry is (1 * 1 + 3 * 2) / 4 = 1.75.
  const double w2[] = {1, 3};
  double** t = distancematrix(2, 3, wide.data(), wide.mask(), w2, 'b', 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[1][0], (1 * 1.0 + 3 * 2.0) / 4);
  EXPECT_EQ(t[2][0], (1 * 3.0 + 3 * 6.0) / 4);
  EXPECT_EQ(t[2][1], (1 * 2.0 + 3 * 4.0) / 4);
  free_distance_matrix(t, 3);
}

// Random data with the chosen features; values are small integers when ties matter.
Matrix random_matrix(std::mt19937& generator, int nrows, int ncols, bool holes, bool ties) {
  Matrix m(nrows, ncols);
  std::uniform_real_distribution<double> uniform(-3.0, 3.0);
  for (int r = 0; r < nrows; r++)
    for (int c = 0; c < ncols; c++) {
      m.values[r][c] = ties ? static_cast<double>(generator() % 4) : uniform(generator);
      // About one cell in five goes missing. The NaN left behind the mask would spoil a distance
      // if a missing value were read.
      if (holes && generator() % 5 == 0) {
        m.present[r][c] = 0;
        m.values[r][c] = std::numeric_limits<double>::quiet_NaN();
      }
    }
  return m;
}

// Every entry equals the measure called on that pair, later item first: the plain algorithm.
void expect_plain(Matrix& m, const std::vector<double>& weight, char metric, int transpose) {
  // The transpose flag swaps the roles of rows and columns. The weights must have ndims entries,
  // and the matrix has nitems rows to free.
  const int nitems = transpose ? m.ncols : m.nrows, ndims = transpose ? m.nrows : m.ncols;
  double** d = distancematrix(m.nrows, m.ncols, m.data(), m.mask(), weight.data(), metric, transpose);
  ASSERT_NE(d, nullptr);
  const cluster::DistanceMeasure measure = cluster::setmetric(metric);
  for (int i = 1; i < nitems; i++)
    for (int j = 0; j < i; j++) {
      const double plain = measure(ndims, m.data(), m.data(), m.mask(), m.mask(), weight.data(), i, j, transpose);
      ASSERT_TRUE(same_bits(d[i][j], plain)) << metric << " transpose " << transpose << " (" << i << ", " << j << ")";
    }
  free_distance_matrix(d, nitems);
}

TEST(Distancematrix, EqualsThePlainAlgorithmOnRandomData) {
  std::mt19937 generator(11);
  for (int trial = 0; trial < 60; trial++) {
    // 2 to 301 rows and 2 to 21 columns; the transposed pass turns the many rows into dimensions,
    // so both long and short sums are compared.
    const int nrows = 2 + static_cast<int>(generator() % 300), ncols = 2 + static_cast<int>(generator() % 20);
    const bool holes = trial % 3 == 0, ties = trial % 4 == 1;
    Matrix m = random_matrix(generator, nrows, ncols, holes, ties);
    for (int transpose : {0, 1}) {
      const int ndims = transpose ? nrows : ncols;
      std::vector<double> unit(ndims, 1.0), weight(ndims);
      // Multiples of 0.5 from 0 to 3, lowered by 1 in every fifth trial to run from -1 to 2, so
      // zero and negative weights occur too.
      for (double& w : weight) w = (generator() % 7) * 0.5 - (trial % 5 == 0 ? 1.0 : 0.0);
      for (char metric : {'e', 'b', 'c', 'a', 'u', 'x'}) {
        expect_plain(m, unit, metric, transpose);  // the fast loops where the mask is full
        expect_plain(m, weight, metric, transpose);
      }
      // spearman takes the fast loop with any weights where the mask is full.
      if (trial % 2 == 0 && nrows < 120) expect_plain(m, weight, 's', transpose);
      // A multiple of 6 is a multiple of 3, so these matrices are drawn with holes. The limit on
      // rows bounds the pairs compared, which grow with the square of the number of items.
      if (trial % 6 == 0 && nrows < 60)
        for (char metric : metrics) expect_plain(m, weight, metric, transpose);
    }
  }
}

TEST(Distancematrix, FastLoopsKeepSpecialCasesNaNAndInfinity) {
  const double inf = std::numeric_limits<double>::infinity();
  // Rows: ordinary, infinite, NaN, constant (no variance), zero (no uncentred norm), 1e300s.
  Matrix m(7, 3, {1, 2, 3, inf, 0, 1, std::nan(""), 5, 5, -inf, inf, 2, 4, 4, 4, 0, 0, 0, 1e300, -1e300, 1e-300});
  // The mask is full and the weights are 1, so the special values reach the fast loops instead of
  // being masked out. The square of 1e300 overflows to infinity, which both ways of computing must
  // carry to the same result. 'q' is a code outside the list at the top.
  for (int transpose : {0, 1})
    for (char metric : {'e', 'b', 'c', 'a', 'u', 'x', 's', 'q'})
      expect_plain(m, std::vector<double>(transpose ? 7 : 3, 1.0), metric, transpose);
}

TEST(Distancematrix, UnknownMetricIsEuclid) {
  std::mt19937 generator(2);
  Matrix m = random_matrix(generator, 20, 5, true, false);
  const std::vector<double> w = {1, 2, 0.5, 1, 3};
  double** e = distancematrix(20, 5, m.data(), m.mask(), w.data(), 'e', 0);
  double** z = distancematrix(20, 5, m.data(), m.mask(), w.data(), 'Z', 0);
  for (int i = 1; i < 20; i++)
    for (int j = 0; j < i; j++) ASSERT_TRUE(same_bits(e[i][j], z[i][j]));
  free_distance_matrix(e, 20);
  free_distance_matrix(z, 20);
}

TEST(Distancematrix, ExhaustedMemoryGivesNullAndLeavesNothing) {
  std::mt19937 generator(4);
  Matrix full = random_matrix(generator, 6, 3, false, false);
  Matrix holes = full;
  // One missing value is enough to rule out the fast loop, so this copy sends spearman down the
  // plain path, where it allocates for itself.
  holes.present[4][1] = 0;
  const std::vector<double> unit(3, 1.0), weight = {1, 2, 3};
  struct Case {
    Matrix* m;
    char metric;
    const std::vector<double>* weight;
    long lastnull;  // later failures are spearman's own, which become distances of 0
  };
  // A lastnull of -1 demands null after every failure. For the 6 items of the last case the matrix
  // takes a row-pointer array and rows 1 to 5, six allocations, so a failure from the seventh on
  // must still return a matrix.
  const Case cases[] = {
      {&full, 'e', &unit, -1}, {&full, 'e', &weight, -1}, {&full, 'c', &unit, -1},
      {&full, 'c', &weight, -1}, {&full, 's', &unit, -1}, {&full, 's', &weight, -1},
      {&holes, 's', &unit, 6},
  };
  for (const Case& c : cases) {
    double** d = nullptr;
    testing_support::sweep_allocations(
        [&] {
          d = distancematrix(6, 3, c.m->data(), c.m->mask(), c.weight->data(), c.metric, 0);
          // With no failure armed the matrix is complete and is freed here. With one armed it is
          // left for the second function, which first checks whether it should exist.
          if (!cluster::allochook().fail_at) free_distance_matrix(d, 6);
        },
        [&](long k) {
          if (c.lastnull >= 0 && k > c.lastnull) {
            ASSERT_NE(d, nullptr);
            free_distance_matrix(d, 6);
          } else {
            EXPECT_EQ(d, nullptr) << c.metric << " allocation " << k;
          }
        });
  }
}

}  // namespace
