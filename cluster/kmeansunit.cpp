// The unit kernel of kcluster (see kmeans.h for the invariants of the unit case): the distances
// of kBlock items to up to four centroids at a time, summed by dimension in vector registers, and
// the sums of the cluster members by dimension.
#include <cstdint>
#include <cstring>

#include "kmeans.h"
#include "lanes.h"
#include "targetclones.h"

namespace cluster {
namespace {

// Scratch sums that take the values of the items of unchanged clusters in turn (see pairsums).
constexpr int kScratchSlots = 4;
// How far ahead of the panel at hand the panels are requested from memory: in the own distances
// of a sweep, and in the sums of a pair of dimensions.
constexpr int kAhead = 8, kSumsAhead = 32;
// A sweep on one thread adds only the items of the clusters likely to change while these hold
// at most one item in kSelectiveShare: one item at a time costs about twice an item of the
// panels, which go four at a time.
constexpr long kSelectiveShare = 3;

std::size_t padded(int nitems) {
  return (static_cast<std::size_t>(nitems) + kBlock - 1) / kBlock * kBlock;
}

// count doubles and a cache line more, to align them on; SIZE_MAX when that does not fit.
std::size_t withline(std::size_t count) {
  return count <= SIZE_MAX - kLine ? count + kLine : SIZE_MAX;
}

// rows x columns doubles, counted in 64 bits (the product cannot overflow them); SIZE_MAX, which
// no allocation can give, when the count does not fit a size_t (32-bit builds).
std::size_t tablesize(std::uint64_t rows, std::uint64_t columns) {
  const std::uint64_t count = rows * columns;
  return count <= SIZE_MAX ? static_cast<std::size_t>(count) : SIZE_MAX;
}

// For the K centroids j .. j+K-1: out[b * width + j - j0 + k] = the sum over dimensions d, in
// increasing order, of (x - c)^2 with x item b of the panel and c centroid j + k at d, divided by
// ndims, for b < kBlock.
template <int K>
__attribute__((always_inline)) inline void unitgroup(const double* panel, const double* columns,
                                                     int ndims, std::size_t stride, int j, int j0,
                                                     int width, double out[]) {
  static_assert(kBlock == 2 * lanes, "a block is two sets of lanes");
  quad low[K] = {}, high[K] = {};
  for (int d = 0; d < ndims; d++) {
    const double* c = columns + static_cast<std::size_t>(d) * stride + j;
    const double* x = panel + static_cast<std::size_t>(d) * kBlock;
    quad x0, x1;
    loadquad(x0, x);
    loadquad(x1, x + 4);
    for (int k = 0; k < K; k++) {
      const quad t0 = x0 - c[k], t1 = x1 - c[k];
      low[k] += t0 * t0;
      high[k] += t1 * t1;
    }
  }
  const double n = ndims;
  for (int k = 0; k < K; k++) {
    double sums[kBlock];
    low[k] /= n;
    high[k] /= n;
    storequad(sums, low[k]);
    storequad(sums + 4, high[k]);
    for (int b = 0; b < kBlock; b++) out[b * width + j - j0 + k] = sums[b];
  }
}

CLUSTER_TARGET_CLONES void unitblock(const double* panel, const double* columns, int ndims,
                                     std::size_t stride, int j0, int j1, double out[]) {
  const int width = j1 - j0;
  int j = j0;
  for (; j + 4 <= j1; j += 4) unitgroup<4>(panel, columns, ndims, stride, j, j0, width, out);
  for (; j + 2 <= j1; j += 2) unitgroup<2>(panel, columns, ndims, stride, j, j0, width, out);
  for (; j < j1; j++) unitgroup<1>(panel, columns, ndims, stride, j, j0, width, out);
}

// out[k] for the 4 Q centroids j + k of one item x (its values kBlock apart, as in a panel):
// the sum over the dimensions, in increasing order, of (x - c)^2, divided by ndims, the sums
// held in registers across the dimensions.
template <int Q>
__attribute__((always_inline)) inline void rowgroup(const double* x, const double* columns,
                                                    int ndims, std::size_t stride, int j,
                                                    double out[]) {
  quad sum[Q] = {};
  for (int d = 0; d < ndims; d++) {
    const quad v = quad{} + x[static_cast<std::size_t>(d) * kBlock];
    const double* c = columns + static_cast<std::size_t>(d) * stride + j;
    for (int q = 0; q < Q; q++) {
      quad centroid;
      loadquad(centroid, c + lanes * q);
      const quad t = v - centroid;
      sum[q] += t * t;
    }
  }
  const double n = ndims;
  for (int q = 0; q < Q; q++) {
    sum[q] /= n;
    storequad(out + lanes * q, sum[q]);
  }
}

// out[j - j0] for the centroids j0 .. j1-1 of one item x, j0 a multiple of lanes: whole vectors
// of centroids, the columns padded with zeros up to stride (j1 rounded up to whole vectors).
CLUSTER_TARGET_CLONES void unitrow(const double* x, const double* columns, int ndims,
                                   std::size_t stride, int j0, int j1, double out[]) {
  constexpr int kGroup = 4 * lanes;
  double all[kCentroidChunk + kGroup];
  int j = j0;
  for (; j1 - j >= kGroup; j += kGroup) rowgroup<4>(x, columns, ndims, stride, j, all + j - j0);
  const int rest = (j1 - j + lanes - 1) / lanes;  // 0 to 4 vectors
  if (rest == 4) rowgroup<4>(x, columns, ndims, stride, j, all + j - j0);
  if (rest == 3) rowgroup<3>(x, columns, ndims, stride, j, all + j - j0);
  if (rest == 2) rowgroup<2>(x, columns, ndims, stride, j, all + j - j0);
  if (rest == 1) rowgroup<1>(x, columns, ndims, stride, j, all + j - j0);
  for (int k = 0; k < j1 - j0; k++) out[k] = all[k];
}

// Adds items i0 .. i1-1 (i0 a multiple of kBlock), in increasing order, to the sums of their
// clusters (sums: ndims per cluster), four dimensions of an item at a time: the values of four
// items and four dimensions come from the panel as four vectors and are turned into one vector
// per item. Each sum still runs in item order.
CLUSTER_TARGET_CLONES void sumpanels(const double* packed, int ndims, const int work[],
                                     double* sums, int i0, int i1) {
  static_assert(kBlock == 2 * lanes, "a block is two sets of lanes");
  int i = i0;
  for (; i + kBlock <= i1; i += kBlock) {
    const double* panel = packed + static_cast<std::size_t>(i) * ndims;
    for (int h = 0; h < kBlock; h += lanes) {
      double* sum[lanes];
      for (int k = 0; k < lanes; k++)
        sum[k] = sums + static_cast<std::size_t>(work[i + h + k]) * ndims;
      int d = 0;
      for (; d + lanes <= ndims; d += lanes) {
        const double* rows[lanes];
        for (int k = 0; k < lanes; k++)
          rows[k] = panel + static_cast<std::size_t>(d + k) * kBlock + h;
        quad values[lanes];
        transposefour(rows, 0, values);
        for (int k = 0; k < lanes; k++) {
          quad total;
          loadquad(total, sum[k] + d);
          total += values[k];
          storequad(sum[k] + d, total);
        }
      }
      for (; d < ndims; d++)
        for (int k = 0; k < lanes; k++)
          sum[k][d] += panel[static_cast<std::size_t>(d) * kBlock + h + k];
    }
  }
  for (; i < i1; i++) {
    const double* x = packed + static_cast<std::size_t>(i - i % kBlock) * ndims + i % kBlock;
    double* sum = sums + static_cast<std::size_t>(work[i]) * ndims;
    for (int d = 0; d < ndims; d++) sum[d] += x[static_cast<std::size_t>(d) * kBlock];
  }
}

// Adds the items i0 .. i1-1, in increasing order, to the sums of their clusters (sums: ndims per
// cluster): only the members of cluster only when only >= 0, else those of every cluster with
// gathering[j]. Each item goes value by value; each sum runs in item order.
CLUSTER_TARGET_CLONES void membersums(const double* packed, int ndims, const int work[],
                                      const unsigned char gathering[], int only, double* sums,
                                      int i0, int i1) {
  static_assert(lanes == 4, "a quad is four lanes");
  for (int i = i0; i < i1; i++) {
    const int j = work[i];
    if (only >= 0 ? j != only : !gathering[j]) continue;
    const double* x = packed + static_cast<std::size_t>(i - i % kBlock) * ndims + i % kBlock;
    double* sum = sums + static_cast<std::size_t>(j) * ndims;
    int d = 0;
    for (; d + lanes <= ndims; d += lanes) {
      const quad value = {x[static_cast<std::size_t>(d) * kBlock],
                          x[static_cast<std::size_t>(d + 1) * kBlock],
                          x[static_cast<std::size_t>(d + 2) * kBlock],
                          x[static_cast<std::size_t>(d + 3) * kBlock]};
      quad total;
      loadquad(total, sum + d);
      total += value;
      storequad(sum + d, total);
    }
    for (; d < ndims; d++) sum[d] += x[static_cast<std::size_t>(d) * kBlock];
  }
}

// The sums of the members of the changed clusters at the dimensions d and d + 1 (d + 1 only
// when two), for UnitKernel::means: every item, in increasing order, is added to the pair of
// sums of its cluster's slot (out: a pair per slot). The pair is one vector of two lanes, each
// lane an IEEE addition, so each sum runs in item order. An item of an unchanged cluster (slot
// -1) goes to one of kScratchSlots scratch pairs after the nslots real ones, in turn, so that no
// chain of dependent additions runs through one place; they are not read. The panels are read
// one after another, two lines of each.
CLUSTER_TARGET_CLONES void pairsums(const double* packed, int nitems, int ndims, const int work[],
                                    const int slot[], int nslots, int d, bool two, double out[]) {
  typedef double pair __attribute__((vector_size(16)));
  for (int i0 = 0; i0 < nitems; i0 += kBlock) {
    const double* x =
        packed + static_cast<std::size_t>(i0) * ndims + static_cast<std::size_t>(d) * kBlock;
    const int count = nitems - i0 < kBlock ? nitems - i0 : kBlock;
    // The two lines kSumsAhead panels ahead are requested now: the stride of a panel is too
    // long for the processor to guess.
    if (i0 + kSumsAhead * kBlock < nitems) {
      const double* ahead = x + static_cast<std::size_t>(kSumsAhead * kBlock) * ndims;
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + kBlock);
    }
    for (int b = 0; b < count; b++) {
      const int s = slot[work[i0 + b]];
      double* sum = out + 2 * static_cast<std::size_t>(s >= 0 ? s : nslots + b % kScratchSlots);
      const pair value = {x[b], two ? x[kBlock + b] : 0.0};
      pair total;
      std::memcpy(&total, sum, sizeof total);
      total += value;
      std::memcpy(sum, &total, sizeof total);
    }
  }
}

// out[b] = the distance of item b of the panel to the centroid rows[b], b < kBlock: each lane
// sums over the dimensions in order as unitgroup does. The centroid values of four dimensions
// come from the rows four at a time, turned into vectors across the items.
CLUSTER_TARGET_CLONES void unitown(const double* panel, const double* const rows[], int ndims,
                                   double out[]) {
  static_assert(kBlock == 2 * lanes, "a block is two sets of lanes");
  quad low = {}, high = {};
  auto add = [&](int d, const quad& c0, const quad& c1) {
    const double* x = panel + static_cast<std::size_t>(d) * kBlock;
    quad x0, x1;
    loadquad(x0, x);
    loadquad(x1, x + 4);
    const quad t0 = x0 - c0, t1 = x1 - c1;
    low += t0 * t0;
    high += t1 * t1;
  };
  int d = 0;
  for (; d + lanes <= ndims; d += lanes) {
    quad c0[lanes], c1[lanes];
    transposefour(rows, d, c0);
    transposefour(rows + lanes, d, c1);
    for (int k = 0; k < lanes; k++) add(d + k, c0[k], c1[k]);
  }
  for (; d < ndims; d++) {
    const quad c0 = {rows[0][d], rows[1][d], rows[2][d], rows[3][d]};
    const quad c1 = {rows[4][d], rows[5][d], rows[6][d], rows[7][d]};
    add(d, c0, c1);
  }
  const double n = ndims;
  low /= n;
  high /= n;
  storequad(out, low);
  storequad(out + 4, high);
}

}  // namespace

UnitKernel::UnitKernel(const Items& items, int nclusters, common::Team& team)
    : nitems_(items.nitems()),
      ndims_(items.ndims()),
      nclusters_(nclusters),
      packed_(tablesize(padded(nitems_), ndims_)),
      stride_((static_cast<std::size_t>(nclusters) + lanes - 1) / lanes * lanes),
      columns_(tablesize(ndims_, stride_)),
      members_(nclusters),
      slot_(nclusters),
      pairstride_((2 * (static_cast<std::size_t>(nclusters) + kScratchSlots) + kLine - 1) /
                  kLine * kLine),
      pairstorage_(withline(tablesize((ndims_ + 1) / 2, pairstride_))),
      sums_(tablesize(nclusters, ndims_)),
      gathering_(nclusters) {
  if (!*this) return;
  pairsums_ = ontoline(pairstorage_.get());
  // The padding of the centroid columns stays zero: its distances are computed and dropped.
  for (std::size_t k = 0; k < static_cast<std::size_t>(ndims_) * stride_; k++) columns_[k] = 0.0;
  // The panels are packed on the team, a run of whole panels to a block: the first writes of a
  // large table cost as much as the copy.
  const std::size_t n = nitems_;
  team.run(padded(nitems_) / kBlock, 64, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin * kBlock; i < end * kBlock; i++)
      for (int d = 0; d < ndims_; d++)
        packed_[(i - i % kBlock) * ndims_ + static_cast<std::size_t>(d) * kBlock + i % kBlock] =
            i < n ? items.data[i][d] : 0.0;
  });
}

void UnitKernel::means(const int work[], const int counts[], const unsigned char changed[],
                       double** means, bool gathered, common::Team& team) {
  if (gathered) {
    for (int j = 0; j < nclusters_; j++)
      if (changed[j])
        for (int d = 0; d < ndims_; d++)
          means[j][d] =
              counts[j] > 0 ? sums_[static_cast<std::size_t>(j) * ndims_ + d] / counts[j] : 0.0;
    return;
  }
  int nchanged = 0;
  for (int j = 0; j < nclusters_; j++) slot_[j] = changed[j] ? nchanged++ : -1;
  if (nchanged == 0) return;
  // One pair of dimensions to a thread, each over every item in order; the pairs of different
  // threads share no cache line.
  team.run((static_cast<std::size_t>(ndims_) + 1) / 2, 1, [&](std::size_t pair, std::size_t) {
    const int d = static_cast<int>(pair) * 2;
    const bool two = d + 1 < ndims_;
    double* out = pairsums_ + pair * pairstride_;
    for (std::size_t k = 0; k < 2 * (static_cast<std::size_t>(nchanged) + kScratchSlots); k++)
      out[k] = 0.0;
    pairsums(packed_.get(), nitems_, ndims_, work, slot_.get(), nchanged, d, two, out);
    for (int j = 0; j < nclusters_; j++)
      for (int e = 0; slot_[j] >= 0 && e < (two ? 2 : 1); e++)
        means[j][d + e] = counts[j] > 0 ? out[2 * slot_[j] + e] / counts[j] : 0.0;
  });
}

void UnitKernel::clearsum(int j) {
  double* sum = sums_.get() + static_cast<std::size_t>(j) * ndims_;
  for (int d = 0; d < ndims_; d++) sum[d] = 0.0;
}

void UnitKernel::startsums(const unsigned char likely[], const int counts[]) {
  long members = 0;
  for (int j = 0; j < nclusters_; j++) members += likely[j] ? counts[j] : 0;
  gatherall_ = kSelectiveShare * members > nitems_;
  prefixitems_ = 0;
  for (int j = 0; j < nclusters_; j++) {
    gathering_[j] = gatherall_ || likely[j];
    if (gathering_[j]) clearsum(j);
  }
}

void UnitKernel::addsums(const int work[], int i0, int i1, const unsigned char changed[]) {
  for (int j = 0; j < nclusters_ && !gatherall_; j++) {
    if (!changed[j] || gathering_[j]) continue;
    if (prefixitems_ + i0 > nitems_) {
      // The items before i0 were gone over once for such clusters already: one more pass over
      // them gathers every cluster not gathered yet, and every item is added from here on.
      for (int k = 0; k < nclusters_; k++) {
        gathering_[k] = !gathering_[k];
        if (gathering_[k]) clearsum(k);
      }
      membersums(packed_.get(), ndims_, work, gathering_.get(), -1, sums_.get(), 0, i0);
      gatherall_ = true;
      break;
    }
    prefixitems_ += i0;
    gathering_[j] = 1;
    clearsum(j);
    membersums(packed_.get(), ndims_, work, gathering_.get(), j, sums_.get(), 0, i0);
  }
  if (gatherall_)
    sumpanels(packed_.get(), ndims_, work, sums_.get(), i0, i1);
  else
    membersums(packed_.get(), ndims_, work, gathering_.get(), -1, sums_.get(), i0, i1);
}

void UnitKernel::setcentroids(double** centroids, const int counts[],
                              const unsigned char changed[]) {
  centroids_ = centroids;
  full_ = true;
  for (int j = 0; j < nclusters_; j++) {
    full_ = full_ && counts[j] > 0;
    if (!changed[j]) continue;
    members_[j] = counts[j] > 0;
    for (int d = 0; d < ndims_; d++)
      columns_[static_cast<std::size_t>(d) * stride_ + j] = centroids[j][d];
  }
}

void UnitKernel::block(int i0, int j0, int j1, double out[]) const {
  if (j0 == 0) requestahead(i0);
  unitblock(panel(i0), columns_.get(), ndims_, stride_, j0, j1, out);
  if (full_) return;
  for (int j = j0; j < j1; j++)
    if (!members_[j])
      for (int b = 0; b < kBlock; b++) out[b * (j1 - j0) + j - j0] = 0.0;
}

void UnitKernel::row(int i, int j0, int j1, double out[]) const {
  unitrow(panel(i - i % kBlock) + i % kBlock, columns_.get(), ndims_, stride_, j0, j1, out);
  if (full_) return;
  for (int j = j0; j < j1; j++)
    if (!members_[j]) out[j - j0] = 0.0;
}

// A sweep reads the panels in turn, and its threads would otherwise wait for memory at every
// one: the panel kAhead ahead of the one at hand is requested now.
void UnitKernel::requestahead(int i0) const {
  if (i0 + kAhead * kBlock >= nitems_) return;
  const double* ahead = panel(i0 + kAhead * kBlock);
  for (int d = 0; d < ndims_; d++) __builtin_prefetch(ahead + static_cast<std::size_t>(d) * kBlock);
}

void UnitKernel::own(int i0, const int clusters[], double out[]) const {
  const double* rows[kBlock];
  for (int b = 0; b < kBlock; b++) rows[b] = centroids_[clusters[b]];
  requestahead(i0);
  unitown(panel(i0), rows, ndims_, out);
  if (full_) return;
  for (int b = 0; b < kBlock; b++)
    if (!members_[clusters[b]]) out[b] = 0.0;
}

double UnitKernel::one(int i, int j) const {
  if (!members_[j]) return 0.0;
  const double* x = panel(i - i % kBlock) + i % kBlock;
  const double* c = centroids_[j];
  double sum = 0.0;
  for (int d = 0; d < ndims_; d++) {
    const double t = x[static_cast<std::size_t>(d) * kBlock] - c[d];
    sum += t * t;
  }
  return sum / ndims_;
}

}  // namespace cluster
