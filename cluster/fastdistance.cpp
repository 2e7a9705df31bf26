// Distances for many pairs at once when every value is present and every weight is 1, under the
// closed-form measures. The results have the bits of the measures: each pair's sums still run over
// the dimensions in order, a unit weight multiplies exactly (w * d * d is d * d, w * x is x), the
// sum of ndims unit weights is ndims exactly, and the per-item sums of the correlations (Sx, Sxx,
// Vx) do not depend on the other item, so they are gathered once per item in the same order.
// Under spearman with every value present, the ranks of an item are those of its whole row, so
// they are computed once per item and packed in place of the values; a pair then needs only the
// sum of the products of its ranks, in dimension order, as spearman forms it (weights play no
// part in spearman).
//
// Layout: the items are packed in panels of four, dimension by dimension (panel p holds items
// 4p .. 4p+3, four values per dimension, zeros past the last item), so that one tile of pairs keeps
// its sums in vector registers while it walks the dimensions.
#include <cmath>
#include <cstring>

#include "internal.h"
#include "threads.h"
#include "lanes.h"
#include "targetclones.h"

namespace cluster {
namespace {

// Sums of items r0 .. r0+R-1 of the panel rows against the four items of the panel columns.
template <Sum kind, int R>
inline void tile(const double* rows, int r0, const double* columns, int ndims, double out[R][lanes]) {
  quad sum[R] = {};
  for (int d = 0; d < ndims; d++) {
    quad y;
    std::memcpy(&y, columns + static_cast<std::size_t>(d) * lanes, sizeof y);
    for (int r = 0; r < R; r++) accumulate<kind>(sum[r], rows[static_cast<std::size_t>(d) * lanes + r0 + r], y);
  }
  std::memcpy(out, sum, sizeof sum);
}

// The sum of one pair inside one panel.
template <Sum kind>
inline double within(const double* panel, int r, int c, int ndims) {
  double sum = 0.0;
  for (int d = 0; d < ndims; d++) {
    const std::size_t at = static_cast<std::size_t>(d) * lanes;
    sum += term<kind>(panel[at + r], panel[at + c]);
  }
  return sum;
}

}  // namespace

FastDistances::~FastDistances() {
  release(packed_);
  release(sums_);
}

bool allpresent(int nrows, int ncols, int** mask, common::Team* team) {
  // A row at a time without a branch per value, so that the test of a large mask vectorizes.
  return everyrow(nrows, team, [&](int r) {
    bool present = true;
    for (int c = 0; c < ncols; c++) present &= mask[r][c] != 0;
    return present;
  });
}

bool unitcase(int nrows, int ncols, int** mask, const double weight[], int transpose,
              common::Team* team) {
  const int ndims = transpose ? nrows : ncols;
  if (ndims <= 0 || (transpose ? ncols : nrows) <= 0) return false;
  for (int d = 0; d < ndims; d++)
    if (weight[d] != 1.0) return false;
  return allpresent(nrows, ncols, mask, team);
}

bool FastDistances::applies(DistanceMeasure measure, int nrows, int ncols, int** mask,
                            const double weight[], int transpose) {
  if (measure == spearman)
    return nrows > 0 && ncols > 0 && allpresent(nrows, ncols, mask);
  return (measure == euclid || measure == cityblock || measure == correlation ||
          measure == acorrelation || measure == ucorrelation || measure == uacorrelation) &&
         unitcase(nrows, ncols, mask, weight, transpose);
}

bool FastDistances::prepare(DistanceMeasure measure, int nrows, int ncols, double** data,
                            int transpose) {
  measure_ = measure;
  nitems_ = transpose ? ncols : nrows;
  ndims_ = transpose ? nrows : ncols;
  const int npanels = (nitems_ + lanes - 1) / lanes;
  panelsize_ = static_cast<std::size_t>(ndims_) * lanes;
  packed_ = static_cast<double*>(
      allocatezeroed(static_cast<std::size_t>(npanels) * lanes, ndims_ * sizeof(double)));
  if (!packed_) return false;
  if (measure == spearman) return prepareranks(data, transpose);
  for (int k = 0; k < nitems_; k++)
    for (int d = 0; d < ndims_; d++) pack(k, d, cell(data, k, d, transpose));
  if (measure == euclid || measure == cityblock) return true;

  // Per item: Sx, Sxx and Vx = Sxx - Sx*Sx/Sw, gathered in dimension order as the measures do.
  sums_ = allocatearray<double>(static_cast<std::size_t>(nitems_) * 3);
  if (!sums_) return false;
  const double sw = ndims_;
  for (int k = 0; k < nitems_; k++) {
    double sx = 0, sxx = 0;
    for (int d = 0; d < ndims_; d++) {
      const double x = cell(data, k, d, transpose);
      sx += x;
      sxx += x * x;
    }
    sums_[3 * k] = sx;
    sums_[3 * k + 1] = sxx;
    sums_[3 * k + 2] = sxx - sx * sx / sw;
  }
  return true;
}

void FastDistances::pack(int k, int d, double value) {
  packed_[k / lanes * panelsize_ + static_cast<std::size_t>(d) * lanes + k % lanes] = value;
}

// The ranks of every item packed in place of its values, and per item the sum of its squared
// ranks in dimension order (kept where Sxx is kept for the correlations). Items are ranked on
// several threads, each block of items with its own scratch (one block on one thread).
bool FastDistances::prepareranks(double** data, int transpose) {
  sums_ = allocatearray<double>(static_cast<std::size_t>(nitems_) * 3);
  if (!sums_) return false;
  // A ranking costs about a sort of the item's values: some eight terms per dimension.
  common::Team team(threadsforwork(8.0 * nitems_ * ndims_));
  const std::size_t grain = team.size() == 1 ? nitems_ : 64;
  return team.run(nitems_, grain, [&](std::size_t begin, std::size_t end) {
    Scratch<double> values(ndims_);
    if (!values) return false;
    for (std::size_t k = begin; k < end; k++) {
      for (int d = 0; d < ndims_; d++) values[d] = cell(data, static_cast<int>(k), d, transpose);
      Scratch<double> ranks = Scratch<double>::adopt(getrank(ndims_, values.get()));
      if (!ranks) return false;
      double sxx = 0;
      for (int d = 0; d < ndims_; d++) {
        pack(static_cast<int>(k), d, ranks[d]);
        sxx += ranks[d] * ranks[d];
      }
      sums_[3 * k + 1] = sxx;
    }
    return true;
  });
}

// The distance of items i (first) and j (second) from the sum their tile gathered.
double FastDistances::finish(double sum, int i, int j) const {
  if (measure_ == euclid || measure_ == cityblock) return sum / ndims_;
  const double* x = sums_ + 3 * static_cast<std::size_t>(i);
  const double* y = sums_ + 3 * static_cast<std::size_t>(j);
  if (measure_ == spearman) {
    const double avgrank = 0.5 * (ndims_ - 1);
    const double vx = x[1] / ndims_ - avgrank * avgrank;
    if (vx <= 0) return 1;
    const double vy = y[1] / ndims_ - avgrank * avgrank;
    if (vy <= 0) return 1;
    return 1 - (sum / ndims_ - avgrank * avgrank) / std::sqrt(vx * vy);
  }
  if (measure_ == correlation || measure_ == acorrelation) {
    if (x[2] <= 0) return 1;
    if (y[2] <= 0) return 1;
    const double cov = sum - x[0] * y[0] / ndims_;
    return 1 - (measure_ == acorrelation ? std::fabs(cov) : cov) / std::sqrt(x[2] * y[2]);
  }
  if (x[1] == 0) return 1;
  if (y[1] == 0) return 1;
  return 1 - (measure_ == uacorrelation ? std::fabs(sum) : sum) / std::sqrt(x[1] * y[1]);
}

namespace {

// Rows 4 pi .. 4 pi + 3 of the matrix: every pair of panel pi with the items before it.
template <Sum kind>
CLUSTER_TARGET_CLONES void fillpanel(const FastDistances& f, const double* packed,
                                     std::size_t panelsize, int nitems, int ndims, int pi,
                                     double** matrix) {
  const double* rows = packed + pi * panelsize;
  const int nrows = nitems - pi * lanes < lanes ? nitems - pi * lanes : lanes;
  for (int pj = 0; pj < pi; pj++) {
    double sum[lanes][lanes];
    tile<kind, lanes>(rows, 0, packed + pj * panelsize, ndims, sum);
    for (int r = 0; r < nrows; r++)
      for (int c = 0; c < lanes; c++) {
        const int i = pi * lanes + r, j = pj * lanes + c;
        matrix[i][j] = f.finish(sum[r][c], i, j);
      }
  }
  for (int r = 1; r < nrows; r++)
    for (int c = 0; c < r; c++) {
      const int i = pi * lanes + r, j = pi * lanes + c;
      matrix[i][j] = f.finish(within<kind>(rows, r, c, ndims), i, j);
    }
}

template <Sum kind>
CLUSTER_TARGET_CLONES void fillrow(const FastDistances& f, const double* packed,
                                   std::size_t panelsize, int ndims, int i, double out[]) {
  const double* rows = packed + i / lanes * panelsize;
  const int r = i % lanes;
  for (int pj = 0; pj < i / lanes; pj++) {
    double sum[1][lanes];
    tile<kind, 1>(rows, r, packed + pj * panelsize, ndims, sum);
    for (int c = 0; c < lanes; c++) out[pj * lanes + c] = f.finish(sum[0][c], i, pj * lanes + c);
  }
  for (int c = 0; c < r; c++) {
    const int j = i / lanes * lanes + c;
    out[j] = f.finish(within<kind>(rows, r, c, ndims), i, j);
  }
}

}  // namespace

// The panels are the rows that one thread fills at a time: each panel writes only its own rows.
// The loops are called directly, not through a pointer: the 32-bit position-independent build
// cannot relocate the address of a function with target clones.
void FastDistances::matrix(double** matrix) const {
  common::Team team(threadsforwork(0.5 * nitems_ * (nitems_ - 1.0) * ndims_));
  fortriangle(team, 0, (nitems_ + lanes - 1) / lanes, [&](int pi) {
    if (measure_ == euclid)
      fillpanel<Sum::squared>(*this, packed_, panelsize_, nitems_, ndims_, pi, matrix);
    else if (measure_ == cityblock)
      fillpanel<Sum::absolute>(*this, packed_, panelsize_, nitems_, ndims_, pi, matrix);
    else
      fillpanel<Sum::product>(*this, packed_, panelsize_, nitems_, ndims_, pi, matrix);
  });
}

void FastDistances::row(int i, double out[]) const {
  if (measure_ == euclid)
    fillrow<Sum::squared>(*this, packed_, panelsize_, ndims_, i, out);
  else if (measure_ == cityblock)
    fillrow<Sum::absolute>(*this, packed_, panelsize_, ndims_, i, out);
  else
    fillrow<Sum::product>(*this, packed_, panelsize_, ndims_, i, out);
}

}  // namespace cluster
