// Hamerly's bounds for the sweeps of kcluster (see kmeans.h for what they bound and why the
// margins suffice). Invariant between sweeps: while known_ holds, lower_[i] is at most the exact
// distance in the metric from item i to every centroid other than its own, as the centroids
// stood in the last sweep (they are kept in previous_).
#include <cmath>

#include "kmeans.h"
#include "lanes.h"
#include "targetclones.h"

namespace cluster {
namespace {

constexpr double kLow = 0x1p-256, kHigh = 0x1p256;  // the range of weights; values within kHigh
constexpr double kWiden = 0x1p-50;                  // covers the rounding of a bound's own steps

// The step of Bounds::settles for four items, each lane the operations of one item: lower[k]
// moves down by the shift; bit k of the result tells whether it still proves the item's own
// centroid nearest.
__attribute__((always_inline)) inline unsigned settlefour(double lower[], const int work[],
                                                          const double owns[], int atlargest,
                                                          double largest, double nextlargest,
                                                          double g, double h) {
  const quad zero = {};
  const quadbits atmost = {work[0] == atlargest, work[1] == atlargest, work[2] == atlargest,
                           work[3] == atlargest};
  const quad shift = atmost ? zero + nextlargest : zero + largest;
  quad low, distance;
  loadquad(low, lower);
  loadquad(distance, owns);
  quad moved = (low - shift) * (1 - kWiden);
  moved = moved > 0 ? moved : zero;  // NaN too becomes 0
  storequad(lower, moved);
  const quadbits proves = moved * moved * (1 - g) * (1 - kWiden) >= (distance + h) * (1 + kWiden);
  unsigned settled = 0;
  for (int k = 0; k < lanes; k++) settled |= static_cast<unsigned>(proves[k] != 0) << k;
  return settled;
}

// Bounds::settles for the count <= kBlock items of one block; a short block goes through copies.
CLUSTER_TARGET_CLONES unsigned settleblock(double lower[], const int work[], const double owns[],
                                           int count, int atlargest, double largest,
                                           double nextlargest, double g, double h) {
  static_assert(kBlock == 2 * lanes, "a block is two sets of lanes");
  if (count == kBlock)
    return settlefour(lower, work, owns, atlargest, largest, nextlargest, g, h) |
           settlefour(lower + lanes, work + lanes, owns + lanes, atlargest, largest, nextlargest,
                      g, h)
               << lanes;
  double bound[kBlock] = {}, own[kBlock] = {};
  int cluster[kBlock] = {};
  for (int b = 0; b < count; b++) {
    bound[b] = lower[b];
    own[b] = owns[b];
    cluster[b] = work[b];
  }
  const unsigned settled = settleblock(bound, cluster, own, kBlock, atlargest, largest,
                                       nextlargest, g, h);
  for (int b = 0; b < count; b++) lower[b] = bound[b];
  return settled & ((1u << count) - 1);
}

}  // namespace

bool Bounds::applies(DistanceMeasure measure, const Items& items, common::Team* team) {
  if (measure != euclid || items.nitems() <= 0 || items.ndims() <= 0) return false;
  for (int d = 0; d < items.ndims(); d++)
    if (!(items.weight[d] >= kLow && items.weight[d] <= kHigh)) return false;
  if (!allpresent(items.nrows, items.ncols, items.mask, team)) return false;
  // A row at a time without a branch per value; NaN fails too.
  return everyrow(items.nrows, team, [&](int r) {
    bool within = true;
    for (int c = 0; c < items.ncols; c++) within &= std::fabs(items.data[r][c]) <= kHigh;
    return within;
  });
}

Bounds::Bounds(const Items& items, int nclusters)
    : items_(items),
      nclusters_(nclusters),
      g_((2.0 * items.ndims() + 16) * 0x1p-53),
      h_(0x1p-540),
      lower_(items.nitems()),
      shift_(nclusters),
      rows_(items.transpose ? items.ndims() : nclusters) {
  if (!lower_ || !shift_) return;
  if (!makedatamask(rows_, items.transpose ? nclusters : items.ndims(), &previous_, &previousmask_))
    previous_ = nullptr;
}

Bounds::~Bounds() {
  if (previous_) freedatamask(rows_, previous_, previousmask_);
}

// A lower bound on sqrt(D) from a computed distance: D >= (e - h) / (1 + g) >= (e - h)(1 - g).
double Bounds::fromdistance(double distance) const {
  const double least = distance - h_;
  if (!(least > 0)) return 0.0;
  return std::sqrt(least * (1 - g_)) * (1 - kWiden);
}

// An upper bound on sqrt(D) from a computed distance: D <= (e + h) / (1 - g) <= (e + h)(1 + 2g).
double Bounds::toroot(double distance) const {
  return std::sqrt((distance + h_) * (1 + 2 * g_)) * (1 + kWiden);
}

void Bounds::update(const CentroidTable& table, const int counts[]) {
  bool filled = true;
  for (int j = 0; j < nclusters_; j++) filled = filled && counts[j] > 0;
  mode_ = !filled ? Mode::none : known_ ? Mode::prove : Mode::record;
  known_ = mode_ != Mode::none;
  if (!known_) return;
  const int ndims = items_.ndims();
  if (mode_ == Mode::prove) {
    largest_ = nextlargest_ = 0.0;
    atlargest_ = -1;
    for (int j = 0; j < nclusters_; j++) {
      shift_[j] = toroot(euclid(ndims, previous_, table.data(), previousmask_, table.mask(),
                                items_.weight, j, j, items_.transpose));
      if (shift_[j] > largest_) {
        nextlargest_ = largest_;
        largest_ = shift_[j];
        atlargest_ = j;
      } else if (shift_[j] > nextlargest_) {
        nextlargest_ = shift_[j];
      }
    }
  }
  const int columns = items_.transpose ? nclusters_ : ndims;
  for (int r = 0; r < rows_; r++)
    for (int c = 0; c < columns; c++) {
      previous_[r][c] = table.data()[r][c];
      previousmask_[r][c] = table.mask()[r][c];
    }
}

// Every other centroid j moved by at most shift_[j], so by the triangle inequality the item is
// still at least lower - max shift from each; then no other centroid is strictly nearer when
// every computed distance to one, at least lower^2 (1 - g) - h, is at least own.
unsigned Bounds::settles(int i0, int count, const int work[], const double owns[]) {
  return settleblock(lower_.get() + i0, work + i0, owns, count, atlargest_, largest_,
                     nextlargest_, g_, h_);
}

}  // namespace cluster
