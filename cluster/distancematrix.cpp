// The distance matrix: a ragged lower triangle in which entry j of row i is the measure applied to
// item i (first) and item j (second). All memory is allocated before the first distance, so a
// failure never leaves partial results. With metric 'e' or 'b', a full mask and unit weights, a
// loop vectorised across pairs gives the same bits as the measure: each distance is still summed
// in dimension order, w * d * d with w = 1 is d * d exactly, and the sum of ndims unit weights is
// ndims exactly.
#include <cmath>
#include <cstring>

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

// The fast loop works on a packed copy of the items: panel p holds items 4p .. 4p+3 dimension by
// dimension (four values per dimension, zeros past the last item), so one tile of 4 x 4 pairs
// keeps its sixteen sums in registers while it walks the dimensions in order.
constexpr int lanes = 4;

template <bool absolute>
inline double term(double difference) {
  return absolute ? std::fabs(difference) : difference * difference;
}

// Four lanes of doubles; every operation on it is the IEEE operation on each lane, so a sum kept
// in a lane has the bits of the same sum kept in a double. The compiler maps it onto the widest
// vector unit of the target (two SSE2 registers, or one AVX register).
typedef double quad __attribute__((vector_size(32)));
typedef long long quadbits __attribute__((vector_size(32)));

// Adds the four terms to the four sums (taken by reference: a wide vector passed by value would
// change the calling convention between the two compiled versions).
template <bool absolute>
inline void accumulate(quad& sum, const quad& difference) {
  if (!absolute) {
    sum += difference * difference;
    return;
  }
  const quadbits magnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL,
                              0x7fffffffffffffffLL};
  sum += reinterpret_cast<quad>(reinterpret_cast<quadbits>(difference) & magnitude);
}

// One tile: the four items of panel rows against the four of panel columns, each sum taken over
// the dimensions in order.
template <bool absolute>
inline void tile(const double* rows, const double* columns, int ndims, double out[lanes][lanes]) {
  quad sum[lanes] = {};
  for (int d = 0; d < ndims; d++) {
    quad c;
    std::memcpy(&c, columns + d * lanes, sizeof c);
    for (int r = 0; r < lanes; r++) accumulate<absolute>(sum[r], rows[d * lanes + r] - c);
  }
  std::memcpy(out, sum, sizeof sum);
}

// The tile loop is compiled for AVX2 as well where the compiler can dispatch on the processor;
// no fused multiply-add is formed either way, so both versions give the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define CLUSTER_TARGET_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CLUSTER_TARGET_CLONES
#endif

template <bool absolute>
CLUSTER_TARGET_CLONES void fillfast(double** matrix, int nitems, int ndims, const double* packed) {
  const int npanels = (nitems + lanes - 1) / lanes;
  const std::size_t panelsize = static_cast<std::size_t>(ndims) * lanes;
  for (int pi = 0; pi < npanels; pi++) {
    const double* rows = packed + pi * panelsize;
    const int nrows = nitems - pi * lanes < lanes ? nitems - pi * lanes : lanes;
    for (int pj = 0; pj < pi; pj++) {
      double sum[lanes][lanes];
      tile<absolute>(rows, packed + pj * panelsize, ndims, sum);
      for (int r = 0; r < nrows; r++)
        for (int c = 0; c < lanes; c++) matrix[pi * lanes + r][pj * lanes + c] = sum[r][c] / ndims;
    }
    // The pairs inside the diagonal panel.
    for (int r = 1; r < nrows; r++)
      for (int c = 0; c < r; c++) {
        double sum = 0.0;
        for (int d = 0; d < ndims; d++) sum += term<absolute>(rows[d * lanes + r] - rows[d * lanes + c]);
        matrix[pi * lanes + r][pi * lanes + c] = sum / ndims;
      }
  }
}

// Packs the items into panels (see above); null when memory runs out.
double* pack(int nitems, int ndims, double** data, int transpose) {
  const int npanels = (nitems + lanes - 1) / lanes;
  const std::size_t panelsize = static_cast<std::size_t>(ndims) * lanes;
  double* packed = static_cast<double*>(allocate_zeroed(static_cast<std::size_t>(npanels) * lanes, ndims * sizeof(double)));
  if (!packed) return nullptr;
  for (int k = 0; k < nitems; k++)
    for (int d = 0; d < ndims; d++) packed[k / lanes * panelsize + d * lanes + k % lanes] = cell(data, k, d, transpose);
  return packed;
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
    double* packed = pack(nitems, ndims, data, transpose);
    if (!packed) {
      freematrix(matrix, nitems);
      return nullptr;
    }
    if (measure == euclid)
      fillfast<false>(matrix, nitems, ndims, packed);
    else
      fillfast<true>(matrix, nitems, ndims, packed);
    release(packed);
    return matrix;
  }
  for (int i = 1; i < nitems; i++)
    for (int j = 0; j < i; j++)
      matrix[i][j] = measure(ndims, data, data, mask, mask, weight, i, j, transpose);
  return matrix;
}
