// The two rank-based measures: 1 minus Spearman's rank correlation and 1 minus Kendall's tau-b.
// Both take the dimensions shared by the two items, in increasing order, and ignore the weights.
#include <cmath>
#include <cstdint>

#include "internal.h"

namespace cluster {

// Packs the shared cells into two buffers, ranks each with getrank and takes the Pearson
// correlation of the ranks. The result is 0 when no dimension is shared or a buffer or ranking
// cannot be had.
double spearman(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                const double* /*weight*/, int index1, int index2, int transpose) {
  if (ndims <= 0) return 0;
  Scratch<double> tdata1(ndims);
  if (!tdata1) return 0;
  Scratch<double> tdata2(ndims);
  if (!tdata2) return 0;
  int m = 0;
  for (int d = 0; d < ndims; d++) {
    if (!cell(mask1, index1, d, transpose) || !cell(mask2, index2, d, transpose)) continue;
    tdata1[m] = cell(data1, index1, d, transpose);
    tdata2[m] = cell(data2, index2, d, transpose);
    m++;
  }
  if (m == 0) return 0;
  Scratch<double> rank1 = Scratch<double>::adopt(getrank(m, tdata1.get()));
  // Frees the packed values once they are ranked, before the second getrank allocates its own
  // arrays.
  release(tdata1.take());
  if (!rank1) return 0;
  Scratch<double> rank2 = Scratch<double>::adopt(getrank(m, tdata2.get()));
  release(tdata2.take());
  if (!rank2) return 0;
  double sxy = 0, sxx = 0, syy = 0;
  for (int k = 0; k < m; k++) {
    const double rx = rank1[k], ry = rank2[k];
    sxy += rx * ry;
    sxx += rx * rx;
    syy += ry * ry;
  }
  // Ranks 0 .. m-1 sum to m(m-1)/2 and averaging ties keeps that sum, so both means are known
  // without adding up: 1.5 for m = 4.
  const double avgrank = 0.5 * (m - 1);
  const double vx = sxx / m - avgrank * avgrank;
  // With all values tied, or m = 1, the variance is 0 and would be a zero divisor below. Three
  // equal values rank 1, 1, 1, giving 3/3 - 1 = 0.
  if (vx <= 0) return 1;
  const double vy = syy / m - avgrank * avgrank;
  if (vy <= 0) return 1;
  return 1 - (sxy / m - avgrank * avgrank) / std::sqrt(vx * vy);
}

double kendall(int ndims, double** data1, double** data2, int** mask1, int** mask2,
               const double* /*weight*/, int index1, int index2, int transpose) {
  if (ndims <= 0) return 0;
  // 64-bit counters: the number of pairs grows with the square of ndims.
  std::int64_t con = 0, dis = 0, exx = 0, exy = 0;
  bool seen = false;
  for (int i = 0; i < ndims; i++) {
    if (!cell(mask1, index1, i, transpose) || !cell(mask2, index2, i, transpose)) continue;
    const double xi = cell(data1, index1, i, transpose), yi = cell(data2, index2, i, transpose);
    // Taking only j < i visits each pair once.
    for (int j = 0; j < i; j++) {
      if (!cell(mask1, index1, j, transpose) || !cell(mask2, index2, j, transpose)) continue;
      const double xj = cell(data1, index1, j, transpose), yj = cell(data2, index2, j, transpose);
      if ((xi < xj && yi < yj) || (xi > xj && yi > yj)) con++;
      else if ((xi < xj && yi > yj) || (xi > xj && yi < yj)) dis++;
      else if (xi == xj && yi != yj) exx++;
      else if (xi != xj && yi == yj) exy++;
      // Set even for a pair tied in both items, which no counter records; this separates "no pair"
      // (0) from "nothing but ties" (1). A single shared dimension has no pair and gives 0, where
      // spearman gives 1.
      seen = true;
    }
  }
  if (!seen) return 0;
  // Pairs tied only in x count here, pairs tied only in y in dy. For x = 1, 2, 3 and y = 1, 2, 2:
  // con = 2, exy = 1, so dx = 2, dy = 3 and the distance is 1 - 2/sqrt(6), about 0.18.
  const double dx = static_cast<double>(con + dis + exx);
  if (dx == 0) return 1;
  const double dy = static_cast<double>(con + dis + exy);
  if (dy == 0) return 1;
  return 1 - static_cast<double>(con - dis) / std::sqrt(dx * dy);
}

}  // namespace cluster
