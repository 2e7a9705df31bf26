// Cluster centroids by mean and by median, over the members that have each value.
#include <cmath>
#include <limits>
#include <random>

#include "testing.h"

using testing_support::Matrix;
using testing_support::same_bits;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

// The output matrices, filled with markers that no call writes: cdata in data.values, cmask in
// data.present.
struct Centroids {
  Matrix data;
  // The constructor call sets only the values to -7.0, so the mask gets its marker in the body.
  // The marker -5 differs from the 0 and 1 that a successful call stores in the mask.
  Centroids(int rows, int cols) : data(rows, cols, std::vector<double>(rows * cols, -7.0)) {
    for (auto& row : data.present) std::fill(row.begin(), row.end(), -5);
  }
  double** cdata() { return data.data(); }
  int** cmask() { return data.mask(); }
};

// ids needs one entry per item: per row, or per column when transpose is 1. out must be nclusters
// x ncols, or nrows x nclusters when transposed, as nothing here checks its shape.
int centroids(Matrix& m, const std::vector<int>& ids, int nclusters, Centroids& out, int transpose, char method) {
  return getclustercentroids(nclusters, m.nrows, m.ncols, m.data(), m.mask(), ids.data(), out.cdata(), out.cmask(),
                             transpose, method);
}

TEST(Centroids, MeansAndMediansPerDimensionOverPresentValues) {
  // Items (rows): cluster 0 = rows 0, 2, 3; cluster 1 = row 1; cluster 2 is empty.
  Matrix m(4, 3, {1, 10, nan, 5, 20, 7, 3, nan, nan, 8, 40, nan}, {1, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0});
  // Cluster 0 has 1, 3 and 8 in dimension 0, so its mean is 4 and its median 3. In dimension 1 row
  // 2 is absent, and 10 and 40 give 25 both ways. Dimension 2 has no present value, which gives 0
  // with a mask of 0. The absent cells hold NaN, so reading one in spite of the mask would spoil
  // the mean.
  const std::vector<int> ids = {0, 1, 0, 0};
  Centroids mean(3, 3), med(3, 3);
  ASSERT_EQ(centroids(m, ids, 3, mean, 0, 'a'), 1);
  ASSERT_EQ(centroids(m, ids, 3, med, 0, 'm'), 1);
  EXPECT_EQ(mean.data.values, (std::vector<std::vector<double>>{{4, 25, 0}, {5, 20, 7}, {0, 0, 0}}));
  EXPECT_EQ(mean.data.present, (std::vector<std::vector<int>>{{1, 1, 0}, {1, 1, 1}, {0, 0, 0}}));
  EXPECT_EQ(med.data.values, (std::vector<std::vector<double>>{{3, 25, 0}, {5, 20, 7}, {0, 0, 0}}));
  EXPECT_EQ(med.data.present, mean.data.present);
}

TEST(Centroids, TransposedCentroidsAreColumns) {
  Matrix m(2, 3, {1, 3, 5, 2, 4, 6});
  // Columns 0 and 1 form cluster 0 and column 2 is cluster 1, so the centroid columns are (2, 3)
  // and (5, 6). With at most two members the mean equals the median, and both methods share one
  // expectation.
  const std::vector<int> ids = {0, 0, 1};
  for (char method : {'a', 'm'}) {
    Centroids c(2, 2);
    ASSERT_EQ(centroids(m, ids, 2, c, 1, method), 1);
    EXPECT_EQ(c.data.values, (std::vector<std::vector<double>>{{2, 5}, {3, 6}})) << method;
    EXPECT_EQ(c.data.present, (std::vector<std::vector<int>>{{1, 1}, {1, 1}}));
  }
}

TEST(Centroids, MeanSumsInItemOrder) {
  Matrix m(4, 1, {1e16, 1, -1e16, 1});
  Centroids c(1, 1);
  ASSERT_EQ(centroids(m, {0, 0, 0, 0}, 1, c, 0, 'a'), 1);
  // 1e16 + 1 rounds back to 1e16, so summing in item order leaves 1 and a centroid of 0.25.
  // Another order could give 0.5.
  EXPECT_TRUE(same_bits(c.data.values[0][0], (((1e16 + 1) + -1e16) + 1) / 4));
}

TEST(Centroids, MedianEqualsTheMedianOfEachGatheredCell) {
  std::mt19937 generator(9);
  for (int trial = 0; trial < 40; trial++) {
    const int nrows = 1 + static_cast<int>(generator() % 30), ncols = 1 + static_cast<int>(generator() % 6);
    const int transpose = trial % 2, nitems = transpose ? ncols : nrows, ndims = transpose ? nrows : ncols;
    const int nclusters = 1 + static_cast<int>(generator() % 4);
    Matrix m(nrows, ncols);
    for (int r = 0; r < nrows; r++)
      for (int c = 0; c < ncols; c++) {
        // Five possible values make ties common, and about a quarter of the cells are absent, so
        // some clusters have no value at all in a dimension.
        m.values[r][c] = static_cast<double>(generator() % 5);
        m.present[r][c] = generator() % 4 != 0;
      }
    std::vector<int> ids(nitems);
    for (int& id : ids) id = static_cast<int>(generator() % nclusters);
    // The clusters take the place of the items: they are columns of the output when the items are
    // columns of the input.
    Centroids c(transpose ? nrows : nclusters, transpose ? nclusters : ncols);
    ASSERT_EQ(centroids(m, ids, nclusters, c, transpose, 'm'), 1);
    for (int k = 0; k < nclusters; k++)
      for (int d = 0; d < ndims; d++) {
        std::vector<double> gathered;
        for (int i = 0; i < nitems; i++)
          if (ids[i] == k && cluster::cell(m.mask(), i, d, transpose)) gathered.push_back(cluster::cell(m.data(), i, d, transpose));
        // median may reorder gathered, which is harmless because the list is rebuilt for each
        // cell. An empty list is handled apart, as the centroid must then be 0 with a mask of 0.
        const double expected = gathered.empty() ? 0.0 : median(static_cast<int>(gathered.size()), gathered.data());
        EXPECT_EQ(cluster::cell(c.cdata(), k, d, transpose), expected);
        EXPECT_EQ(cluster::cell(c.cmask(), k, d, transpose), gathered.empty() ? 0 : 1);
      }
  }
}

TEST(Centroids, RejectedCallsWriteNothing) {
  Matrix m(3, 2, {1, 2, 3, 4, 5, 6});
  // In turn: an unknown method, a known letter in the wrong case, an id equal to nclusters, a
  // negative id, and no clusters. The bad ids follow a valid one, so a call that stored results
  // before checking the whole list would overwrite a marker.
  const struct {
    std::vector<int> ids;
    int nclusters;
    char method;
  } cases[] = {{{0, 1, 0}, 2, 'x'}, {{0, 1, 0}, 2, 'A'}, {{0, 2, 0}, 2, 'a'}, {{0, -1, 0}, 2, 'm'}, {{0, 0, 0}, 0, 'a'}};
  for (const auto& c : cases) {
    Centroids out(2, 2);
    EXPECT_EQ(centroids(m, c.ids, c.nclusters, out, 0, c.method), 0);
    EXPECT_EQ(out.data.values, (std::vector<std::vector<double>>(2, std::vector<double>(2, -7.0))));
    EXPECT_EQ(out.data.present, (std::vector<std::vector<int>>(2, std::vector<int>(2, -5))));
  }
}

TEST(Centroids, MedianScratchFailureWritesNothing) {
  Matrix m(3, 2, {1, 2, 3, 4, 5, 6});
  Centroids out(2, 2);
  int result = -1;
  // out is not refilled between runs, so the check after the sweep sees anything a failed run
  // changed. Row 0 alone gives {1, 2}; rows 1 and 2 have the medians {4, 5}.
  testing_support::sweep_allocations([&] { result = centroids(m, {0, 1, 1}, 2, out, 0, 'm'); },
                                     [&](long) {
                                       EXPECT_EQ(result, 0);
                                     });
  // The successful call ran first; a failed one then left its results as they were.
  EXPECT_EQ(out.data.values, (std::vector<std::vector<double>>{{1, 2}, {4, 5}}));
}

}  // namespace
