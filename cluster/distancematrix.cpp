// The distance matrix: a ragged lower triangle in which entry j of row i is the measure applied to
// item i (first) and item j (second). All memory is allocated before the first distance, so a
// failure never leaves partial results. With metric 'e' or 'b', a full mask and unit weights, a
// loop vectorised across pairs gives the same bits as the measure: each distance is still summed
// in dimension order, w * d * d with w = 1 is d * d exactly, and the sum of ndims unit weights is
// ndims exactly.
#include <cmath>

#include "internal.h"

namespace cluster {
namespace {

void freematrix(double** matrix, int nrows) {
  for (int i = 1; i < nrows; i++) release(matrix[i]);
  release(matrix);
}

bool fullmask(int nrows, int ncols, int** mask) {
  for (int r = 0; r < nrows; r++)
    for (int c = 0; c < ncols; c++)
      if (!mask[r][c]) return false;
  return true;
}

bool unitweights(int ndims, const double weight[]) {
  for (int d = 0; d < ndims; d++)
    if (weight[d] != 1.0) return false;
  return true;
}

// Sum over dimensions of the distance terms of item i against items 0 .. i-1, a block of pairs
// at a time. column(d) points to dimension d of all items, contiguous by item.
template <bool absolute, class Column>
void fillrow(double* row, int i, int ndims, Column column) {
  constexpr int block = 128;
  double sum[block];
  for (int start = 0; start < i; start += block) {
    const int count = i - start < block ? i - start : block;
    for (int j = 0; j < count; j++) sum[j] = 0.0;
    for (int d = 0; d < ndims; d++) {
      const double* values = column(d) + start;
      const double xi = column(d)[i];
      for (int j = 0; j < count; j++) {
        const double term = xi - values[j];
        sum[j] += absolute ? std::fabs(term) : term * term;
      }
    }
    for (int j = 0; j < count; j++) row[start + j] = sum[j] / ndims;
  }
}

template <bool absolute>
bool fillfast(double** matrix, int nitems, int ndims, double** data, int transpose) {
  if (transpose) {
    // The dimensions are the rows: each already holds one dimension of all items contiguously.
    for (int i = 1; i < nitems; i++)
      fillrow<absolute>(matrix[i], i, ndims, [data](int d) { return data[d]; });
    return true;
  }
  double* columns = allocate_array<double>(static_cast<std::size_t>(nitems) * ndims);
  if (!columns) return false;
  for (int k = 0; k < nitems; k++)
    for (int d = 0; d < ndims; d++) columns[static_cast<std::size_t>(d) * nitems + k] = data[k][d];
  for (int i = 1; i < nitems; i++)
    fillrow<absolute>(matrix[i], i, ndims, [columns, nitems](int d) {
      return columns + static_cast<std::size_t>(d) * nitems;
    });
  release(columns);
  return true;
}

}  // namespace
}  // namespace cluster

double** distancematrix(int nrows, int ncols, double** data, int** mask, const double weight[],
                        char dist, int transpose) {
  using namespace cluster;
  const int nitems = transpose ? ncols : nrows;
  const int ndims = transpose ? nrows : ncols;
  const DistanceMeasure measure = setmetric(dist);
  if (nitems < 2) return nullptr;

  double** matrix = allocate_array<double*>(nitems);
  if (!matrix) return nullptr;
  matrix[0] = nullptr;
  for (int i = 1; i < nitems; i++) {
    matrix[i] = allocate_array<double>(i);
    if (!matrix[i]) {
      freematrix(matrix, i);
      return nullptr;
    }
  }

  const bool fast = (measure == euclid || measure == cityblock) && ndims > 0 &&
                    fullmask(nrows, ncols, mask) && unitweights(ndims, weight);
  if (fast) {
    const bool done = measure == euclid ? fillfast<false>(matrix, nitems, ndims, data, transpose)
                                        : fillfast<true>(matrix, nitems, ndims, data, transpose);
    if (!done) {
      freematrix(matrix, nitems);
      return nullptr;
    }
    return matrix;
  }
  for (int i = 1; i < nitems; i++)
    for (int j = 0; j < i; j++)
      matrix[i][j] = measure(ndims, data, data, mask, mask, weight, i, j, transpose);
  return matrix;
}
