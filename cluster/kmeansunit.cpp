// The unit kernel of kcluster (see kmeans.h for the invariants of the unit case): the distances
// of kBlock items to up to four centroids at a time, summed by dimension in vector registers, and
// the sums of the cluster members by dimension.
#include <cstdint>

#include "kmeans.h"
#include "lanes.h"
#include "targetclones.h"

namespace cluster {
namespace {

std::size_t padded(int nitems) {
  return (static_cast<std::size_t>(nitems) + kBlock - 1) / kBlock * kBlock;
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
                                                     int ndims, int nclusters, int j, int j0,
                                                     int width, double out[]) {
  static_assert(kBlock == 2 * lanes, "a block is two sets of lanes");
  quad low[K] = {}, high[K] = {};
  for (int d = 0; d < ndims; d++) {
    const double* c = columns + static_cast<std::size_t>(d) * nclusters + j;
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
                                     int nclusters, int j0, int j1, double out[]) {
  const int width = j1 - j0;
  int j = j0;
  for (; j + 4 <= j1; j += 4) unitgroup<4>(panel, columns, ndims, nclusters, j, j0, width, out);
  for (; j + 2 <= j1; j += 2) unitgroup<2>(panel, columns, ndims, nclusters, j, j0, width, out);
  for (; j < j1; j++) unitgroup<1>(panel, columns, ndims, nclusters, j, j0, width, out);
}

// out[j - j0] for the centroids j0 .. j1-1 of one item x (its values kBlock apart, as in a
// panel), four centroids at a time.
CLUSTER_TARGET_CLONES void unitrow(const double* x, const double* columns, int ndims, int nclusters,
                                   int j0, int j1, double out[]) {
  const double n = ndims;
  int j = j0;
  for (; j + lanes <= j1; j += lanes) {
    quad sum = {};
    for (int d = 0; d < ndims; d++) {
      quad c;
      loadquad(c, columns + static_cast<std::size_t>(d) * nclusters + j);
      const quad t = x[d * kBlock] - c;
      sum += t * t;
    }
    sum /= n;
    storequad(out + j - j0, sum);
  }
  for (; j < j1; j++) {
    double sum = 0.0;
    for (int d = 0; d < ndims; d++) {
      const double t = x[d * kBlock] - columns[static_cast<std::size_t>(d) * nclusters + j];
      sum += t * t;
    }
    out[j - j0] = sum / n;
  }
}

// Adds items i0 .. i1-1, in increasing order, to the sums of their clusters (sums: ndims per
// cluster), four dimensions of one item at a time: each sum still runs in item order.
CLUSTER_TARGET_CLONES void sumpanels(const double* packed, int ndims, const int work[],
                                     double* sums, int i0, int i1) {
  for (int i = i0; i < i1; i++) {
    const double* x = packed + static_cast<std::size_t>(i - i % kBlock) * ndims + i % kBlock;
    double* sum = sums + static_cast<std::size_t>(work[i]) * ndims;
    int d = 0;
    for (; d + lanes <= ndims; d += lanes) {
      const quad v = {x[d * kBlock], x[(d + 1) * kBlock], x[(d + 2) * kBlock], x[(d + 3) * kBlock]};
      quad total;
      loadquad(total, sum + d);
      total += v;
      storequad(sum + d, total);
    }
    for (; d < ndims; d++) sum[d] += x[d * kBlock];
  }
}

// The sums of UnitKernel::sums for at most 4 * Q clusters, held in registers: lane j of the
// sums of a dimension adds every item in turn, its value where the item is in cluster j and
// +0.0 elsewhere. Adding +0.0 changes no sum (a sum that starts at +0.0 is never -0.0), so
// each sum has the bits of the members' values added in item order. Two dimensions at a time.
template <int Q>
CLUSTER_TARGET_CLONES void registersums(const double* packed, int nitems, int ndims,
                                         const int work[], double* out, std::size_t width, int d0,
                                         int d1) {
  constexpr int kAhead = 16 * kBlock;
  for (int d = d0; d < d1; d += 2) {
    const bool two = d + 1 < d1;
    quad first[Q] = {}, second[Q] = {};
    for (int i0 = 0; i0 < nitems; i0 += kBlock) {
      const double* x = packed + static_cast<std::size_t>(i0) * ndims + static_cast<std::size_t>(d) * kBlock;
      if (nitems - i0 > kAhead) __builtin_prefetch(x + static_cast<std::size_t>(kAhead) * ndims);
      const int count = nitems - i0 < kBlock ? nitems - i0 : kBlock;
      for (int b = 0; b < count; b++) {
        const double c = work[i0 + b];
        const quad cluster = {c, c, c, c};
        const double a = x[b], e = two ? x[kBlock + b] : 0.0;
        const quadbits va = reinterpret_cast<quadbits>(quad{a, a, a, a});
        const quadbits ve = reinterpret_cast<quadbits>(quad{e, e, e, e});
        for (int q = 0; q < Q; q++) {
          const double j = lanes * q;
          const quad numbers = {j, j + 1, j + 2, j + 3};
          const quadbits member = numbers == cluster;
          first[q] += reinterpret_cast<quad>(va & member);
          second[q] += reinterpret_cast<quad>(ve & member);
        }
      }
    }
    for (int q = 0; q < Q; q++) {
      storequad(out + static_cast<std::size_t>(d) * width + lanes * q, first[q]);
      if (two) storequad(out + static_cast<std::size_t>(d + 1) * width + lanes * q, second[q]);
    }
  }
}

// out[b] = the distance of item b of the panel to the centroid at clusters[b], b < kBlock: each
// lane sums over the dimensions in order as unitgroup does.
CLUSTER_TARGET_CLONES void unitown(const double* panel, const double* columns, int ndims,
                                   int nclusters, const int clusters[], double out[]) {
  quad low = {}, high = {};
  for (int d = 0; d < ndims; d++) {
    const double* c = columns + static_cast<std::size_t>(d) * nclusters;
    const double* x = panel + static_cast<std::size_t>(d) * kBlock;
    quad x0, x1;
    loadquad(x0, x);
    loadquad(x1, x + 4);
    const quad c0 = {c[clusters[0]], c[clusters[1]], c[clusters[2]], c[clusters[3]]};
    const quad c1 = {c[clusters[4]], c[clusters[5]], c[clusters[6]], c[clusters[7]]};
    const quad t0 = x0 - c0, t1 = x1 - c1;
    low += t0 * t0;
    high += t1 * t1;
  }
  const double n = ndims;
  low /= n;
  high /= n;
  storequad(out, low);
  storequad(out + 4, high);
}

}  // namespace

UnitKernel::UnitKernel(const Items& items, int nclusters)
    : nitems_(items.nitems()),
      ndims_(items.ndims()),
      nclusters_(nclusters),
      packed_(tablesize(padded(nitems_), ndims_)),
      columns_(tablesize(ndims_, nclusters)),
      members_(nclusters),
      sums_(tablesize(nclusters, ndims_)),
      paddedclusters_((nclusters + 7) / 8 * 8),
      dimensionsums_(tablesize(ndims_, paddedclusters_)) {
  if (!*this) return;
  for (std::size_t i = 0; i < padded(nitems_); i++)
    for (int d = 0; d < ndims_; d++)
      packed_[(i - i % kBlock) * ndims_ + static_cast<std::size_t>(d) * kBlock + i % kBlock] =
          i < static_cast<std::size_t>(nitems_) ? items.data[i][d] : 0.0;
}

void UnitKernel::sums(const int work[], int d0, int d1) {
  if (nclusters_ <= kRegisterClusters) {
    const int quads = (nclusters_ + lanes - 1) / lanes;
    double* out = dimensionsums_.get();
    const std::size_t width = paddedclusters_;
    if (quads == 1) registersums<1>(packed_.get(), nitems_, ndims_, work, out, width, d0, d1);
    if (quads == 2) registersums<2>(packed_.get(), nitems_, ndims_, work, out, width, d0, d1);
    if (quads == 3) registersums<3>(packed_.get(), nitems_, ndims_, work, out, width, d0, d1);
    if (quads == 4) registersums<4>(packed_.get(), nitems_, ndims_, work, out, width, d0, d1);
    return;
  }
  for (int d = d0; d < d1; d++) {
    double* sum = dimensionsums_.get() + static_cast<std::size_t>(d) * paddedclusters_;
    for (int j = 0; j < nclusters_; j++) sum[j] = 0.0;
    // One line of each panel is read, a panel apart: ask for it well ahead.
    constexpr int kAhead = 16 * kBlock;
    for (int i0 = 0; i0 < nitems_; i0 += kBlock) {
      const double* x = panel(i0) + static_cast<std::size_t>(d) * kBlock;
      if (nitems_ - i0 > kAhead) __builtin_prefetch(x + static_cast<std::size_t>(kAhead) * ndims_);
      const int count = nitems_ - i0 < kBlock ? nitems_ - i0 : kBlock;
      for (int b = 0; b < count; b++) sum[work[i0 + b]] += x[b];
    }
  }
}

void UnitKernel::clearsums() {
  for (std::size_t k = 0; k < static_cast<std::size_t>(nclusters_) * ndims_; k++) sums_[k] = 0.0;
}

void UnitKernel::addsums(const int work[], int i0, int i1) {
  sumpanels(packed_.get(), ndims_, work, sums_.get(), i0, i1);
}

void UnitKernel::setcentroids(double** centroids, const int counts[]) {
  centroids_ = centroids;
  for (int j = 0; j < nclusters_; j++) {
    members_[j] = counts[j] > 0;
    for (int d = 0; d < ndims_; d++)
      columns_[static_cast<std::size_t>(d) * nclusters_ + j] = centroids[j][d];
  }
}

void UnitKernel::block(int i0, int j0, int j1, double out[]) const {
  unitblock(panel(i0), columns_.get(), ndims_, nclusters_, j0, j1, out);
  for (int j = j0; j < j1; j++)
    if (!members_[j])
      for (int b = 0; b < kBlock; b++) out[b * (j1 - j0) + j - j0] = 0.0;
}

void UnitKernel::row(int i, int j0, int j1, double out[]) const {
  unitrow(panel(i - i % kBlock) + i % kBlock, columns_.get(), ndims_, nclusters_, j0, j1, out);
  for (int j = j0; j < j1; j++)
    if (!members_[j]) out[j - j0] = 0.0;
}

void UnitKernel::own(int i0, const int clusters[], double out[]) const {
  // The panels are read one after another, mostly for this one distance each: ask for a later
  // one while this one is summed.
  constexpr int kAhead = 4 * kBlock;
  if (nitems_ - i0 > kAhead) {
    const double* next = panel(i0 + kAhead);
    for (int d = 0; d < ndims_; d++) __builtin_prefetch(next + static_cast<std::size_t>(d) * kBlock);
  }
  unitown(panel(i0), columns_.get(), ndims_, nclusters_, clusters, out);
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
