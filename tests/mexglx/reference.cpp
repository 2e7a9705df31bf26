// The library called directly (see reference.h), with buffers of its own.
#include "reference.h"

#include <cstdint>
#include <cstdlib>

#include "cluster.h"
#include "fronts.h"

namespace mexglx {
namespace {

// The data as the library reads it: row pointers, a mask of ones, unit weights.
struct Rows {
  std::vector<std::vector<double>> values;
  std::vector<std::vector<int>> ones;
  std::vector<double*> data;
  std::vector<int*> mask;
  std::vector<double> weight;
  // The pointers lead into the inner vectors' own buffers, so those must not be resized while the
  // library uses them, and a copy of this struct would still point into the original.
  explicit Rows(const Array& a)
      : values(a.rows, std::vector<double>(a.columns)),
        ones(a.rows, std::vector<int>(a.columns, 1)),
        weight(a.columns, 1.0) {
    for (std::size_t i = 0; i < a.rows; i++) {
      // Arrays are column-major: with 3 rows, row 1 of column 2 is element 1 + 2 * 3 = 7.
      for (std::size_t j = 0; j < a.columns; j++) values[i][j] = a.values[i + j * a.rows];
      data.push_back(values[i].data());
      mask.push_back(ones[i].data());
    }
  }
};

}  // namespace

std::vector<Array> avgpart(const Array& a, int k, int seed) {
  Rows x(a);
  const int nrows = static_cast<int>(a.rows), ncols = static_cast<int>(a.columns);
  std::vector<int> ids(a.rows);
  double error;
  int nfound;
  // Seeding comes right before the clustering call, so its draws depend on the seed alone and not
  // on earlier cases.
  set_seed(seed);
  kcluster(k, nrows, ncols, x.data.data(), x.mask.data(), x.weight.data(), 0, 3, 'a', 'e',
           ids.data(), &error, &nfound);
  if (nfound < 1) return {};
  // Used only as k writable rows and masks for the centroids; the weights go unused.
  Rows c(matrix(k, a.columns, {}));
  getclustercentroids(k, nrows, ncols, x.data.data(), x.mask.data(), ids.data(), c.data.data(),
                      c.mask.data(), 0, 'a');
  Array out = matrix(a.rows, 1, {}), centroids = matrix(k, a.columns, {});
  for (std::size_t i = 0; i < a.rows; i++) out.values[i] = ids[i] + 1;
  for (int r = 0; r < k; r++)
    for (int j = 0; j < ncols; j++) centroids.values[r + j * k] = c.data[r][j];
  return {out, centroids};
}

std::vector<Array> reppart(const Array& a, int k, int seed) {
  Rows x(a);
  const int nrows = static_cast<int>(a.rows);
  std::vector<int> ids(a.rows);
  double error;
  int nfound;
  set_seed(seed);
  double** d = distancematrix(nrows, static_cast<int>(a.columns), x.data.data(), x.mask.data(),
                              x.weight.data(), 'e', 0);
  if (!d) return {};
  kmedoids(k, nrows, d, 3, ids.data(), &error, &nfound);
  // Row i holds the i distances to earlier items, so row 0 has no storage to free. Freeing before
  // the nfound test covers both returns.
  for (int i = 1; i < nrows; i++) std::free(d[i]);
  std::free(d);
  if (nfound < 1) return {};
  Array out = matrix(a.rows, 1, {});
  // The ids are medoid item indices, not cluster numbers: 0 0 2 2 becomes 1 1 3 3.
  for (std::size_t i = 0; i < a.rows; i++) out.values[i] = ids[i] + 1;
  return {out};
}

std::vector<Array> frontrank(const Array& o) {
  const int n = static_cast<int>(o.columns), m = static_cast<int>(o.rows);
  std::vector<double> values(frontrank::valuecount(n, m));
  std::vector<int> count(o.columns);
  std::vector<std::uint64_t> dominated(o.columns * frontrank::words(n));
  Array fronts = matrix(o.columns, o.columns, {}), sizes = matrix(o.columns, 1, {});
  // indsort must run first, as it fills the counts and dominated sets that fsort reads.
  frontrank::indsort(n, m, o.values.data(), values.data(), count.data(), dominated.data());
  // Each column lists one front's zero-based candidates, padded with -1: objectives (1,2) (2,1)
  // (2,2) (3,3) give sizes 2 1 1 0.
  frontrank::fsort(n, count.data(), dominated.data(), fronts.values.data(), sizes.values.data());
  return {fronts, sizes};
}

}  // namespace mexglx
