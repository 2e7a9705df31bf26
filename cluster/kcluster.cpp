// k-means and k-medians (kcluster): the alternation of centroids and nearest-centroid moves,
// restarted from random partitions; the best partition is kept up to a renumbering of clusters.
// Within one sweep the centroids stay fixed while the member counts follow every move, so an item
// moves only to a strictly nearer centroid and never out of a cluster it is alone in: no cluster
// becomes empty.
#include <cstdint>
#include <cstring>

#include "internal.h"
#include "lanes.h"
#include "targetclones.h"

namespace cluster {
namespace {

// Items whose distances to every centroid the unit Euclidean loop computes together.
constexpr int kBlock = 8;

// For the group of K centroids starting at j: out[b * nclusters + j + k] = the sum over
// dimensions d, in increasing order, of (x - c)^2 with x item i0 + b and c centroid j + k at d,
// divided by ndims, for b < kBlock. items holds the data by dimension (stride values per
// dimension), columns the centroids by dimension (nclusters per dimension).
template <int K>
__attribute__((always_inline)) inline void unitgroup(const double* items, std::size_t stride,
                                                     int i0, const double* columns, int ndims,
                                                     int nclusters, int j, double out[]) {
  static_assert(kBlock == 2 * lanes, "a block is two sets of lanes");
  quad low[K] = {}, high[K] = {};
  for (int d = 0; d < ndims; d++) {
    const double* c = columns + static_cast<std::size_t>(d) * nclusters + j;
    const double* x = items + d * stride + i0;
    quad x0, x1;
    std::memcpy(&x0, x, sizeof x0);
    std::memcpy(&x1, x + 4, sizeof x1);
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
    std::memcpy(sums, &low[k], sizeof low[k]);
    std::memcpy(sums + 4, &high[k], sizeof high[k]);
    for (int b = 0; b < kBlock; b++)
      out[static_cast<std::size_t>(b) * nclusters + j + k] = sums[b];
  }
}

// The distances of items i0 .. i0 + kBlock - 1 to every centroid, four centroids at a time so that
// each loaded value serves several independent sums.
CLUSTER_TARGET_CLONES void unitblock(const double* items, std::size_t stride, int i0,
                                      const double* columns, int ndims, int nclusters,
                                      double out[]) {
  int j = 0;
  for (; j + 4 <= nclusters; j += 4) unitgroup<4>(items, stride, i0, columns, ndims, nclusters, j, out);
  for (; j + 2 <= nclusters; j += 2) unitgroup<2>(items, stride, i0, columns, ndims, nclusters, j, out);
  for (; j < nclusters; j++) unitgroup<1>(items, stride, i0, columns, ndims, nclusters, j, out);
}

// The centroids of the working partition, recomputed once per iteration, and the distances of
// the items to them. With rows as items, every value present, unit weights and euclid (the unit
// case), the means are summed and the distances computed by dimension across kBlock items at a
// time, with the same bits as the general path: every sum runs in the same order, 1.0 * t * t is
// t * t exactly, the sum of ndims unit weights is ndims exactly, and a centroid without members
// is at distance 0 because no dimension is shared with it.
class Centroids {
 public:
  // Whether the unit case applies.
  static bool unitcase(DistanceMeasure measure, int nrows, int ncols, int** mask,
                       const double weight[], int transpose) {
    return measure == euclid && !transpose &&
           FastDistances::applies(measure, nrows, ncols, mask, weight, transpose);
  }
  // Scratch for the unit case: the items by dimension, padded to whole blocks with zeros, then
  // the centroids by dimension, then one block of distances. The count is formed in 64 bits (it
  // cannot overflow them) and, when it does not fit a size_t (32-bit builds, rows that share
  // their storage), is SIZE_MAX, which no allocation can give.
  static std::size_t unitscratch(int nitems, int ndims, int nclusters) {
    const std::uint64_t count =
        (static_cast<std::uint64_t>(padded(nitems)) + nclusters) * ndims +
        static_cast<std::uint64_t>(kBlock) * nclusters;
    return count <= SIZE_MAX ? static_cast<std::size_t>(count) : SIZE_MAX;
  }

  Centroids(DistanceMeasure measure, int nclusters, int nrows, int ncols, double** data,
            int** mask, const double weight[], int transpose, char method, double** cdata,
            int** cmask, double* medianscratch, double* unit, double* dist)
      : measure_(measure), nclusters_(nclusters), nrows_(nrows), ncols_(ncols),
        nitems_(transpose ? ncols : nrows), ndims_(transpose ? nrows : ncols), data_(data),
        mask_(mask), weight_(weight), transpose_(transpose), method_(method), cdata_(cdata),
        cmask_(cmask), medianscratch_(medianscratch), items_(unit), dist_(dist) {
    if (!unit) return;
    const std::size_t stride = padded(nitems_);
    columns_ = unit + stride * ndims_;
    dist_ = columns_ + static_cast<std::size_t>(ndims_) * nclusters_;
    for (std::size_t i = 0; i < stride; i++)
      for (int d = 0; d < ndims_; d++)
        items_[d * stride + i] = i < static_cast<std::size_t>(nitems_) ? data_[i][d] : 0.0;
  }

  // The centroids of work, whose member counts are counts. gathered: the sweep that made work
  // has already summed its members (see add()), which the unit case with means then uses.
  void compute(const int work[], const int counts[], bool gathered) {
    if (method_ == 'm')
      getclustermedians(nclusters_, nrows_, ncols_, data_, mask_, work, cdata_, cmask_,
                        transpose_, medianscratch_);
    else if (!items_)
      getclustermeans(nclusters_, nrows_, ncols_, data_, mask_, work, cdata_, cmask_, transpose_);
    if (!items_) return;
    // Unit case: cmask_[j][0] tells whether centroid j has members (with every value present,
    // all cells of a centroid would agree, so only that cell is kept and read; with means the
    // others are never written); columns_ holds the centroids by dimension.
    if (method_ == 'm') {
      for (int j = 0; j < nclusters_; j++)
        for (int d = 0; d < ndims_; d++) columns_[rowstart(d) + j] = cdata_[j][d];
      return;
    }
    if (!gathered) {
      beginsums();
      for (int k = 0; k < nitems_; k++) add(k, work[k]);
    }
    for (int j = 0; j < nclusters_; j++) {
      cmask_[j][0] = counts[j] > 0;
      for (int d = 0; d < ndims_; d++)
        columns_[rowstart(d) + j] = counts[j] > 0 ? cdata_[j][d] / counts[j] : 0.0;
    }
  }

  // In the unit case with means, the centroid rows gather the sums of the members of the next
  // partition while a sweep settles it: every item is added to the cluster it ends the sweep in,
  // at its turn, so each sum runs in increasing item order as in getclustermeans.
  bool gathers() const { return items_ && method_ != 'm'; }
  void beginsums() {
    for (int j = 0; j < nclusters_; j++)
      for (int d = 0; d < ndims_; d++) cdata_[j][d] = 0.0;
  }
  void add(int i, int c) {
    double* sum = cdata_[c];
    const double* x = data_[i];
    for (int d = 0; d < ndims_; d++) sum[d] += x[d];
  }

  // Called at every multiple of kBlock before the items of that block are asked for.
  void startblock(int i0) {
    if (!items_) return;
    unitblock(items_, padded(nitems_), i0, columns_, ndims_, nclusters_, dist_);
    for (int j = 0; j < nclusters_; j++)
      if (!cmask_[j][0])
        for (int b = 0; b < kBlock; b++) dist_[rowstart(b) + j] = 0.0;
  }

  // The distances of item i to every centroid (nclusters values).
  const double* item(int i) const {
    if (items_) return dist_ + rowstart(i % kBlock);
    for (int j = 0; j < nclusters_; j++)
      dist_[j] = measure_(ndims_, data_, cdata_, mask_, cmask_, weight_, i, j, transpose_);
    return dist_;
  }

 private:
  // Where row r of a table of nclusters columns starts (centroids by dimension, distances by
  // item), in size_t: r * nclusters need not fit an int.
  std::size_t rowstart(int r) const { return static_cast<std::size_t>(r) * nclusters_; }
  static std::size_t padded(int nitems) {
    return (static_cast<std::size_t>(nitems) + kBlock - 1) / kBlock * kBlock;
  }

  DistanceMeasure measure_;
  int nclusters_, nrows_, ncols_, nitems_, ndims_;
  double** data_;
  int** mask_;
  const double* weight_;
  int transpose_;
  char method_;
  double** cdata_;
  int** cmask_;
  double* medianscratch_;
  double* items_;  // unit case only, else null
  double* columns_ = nullptr;
  double* dist_;
};

// One reassignment sweep over the working partition; returns the total distance.
double sweep(int nitems, int nclusters, Centroids& centroids, int work[], int counts[]) {
  const bool gathers = centroids.gathers();
  if (gathers) centroids.beginsums();
  double total = 0.0;
  for (int i = 0; i < nitems; i++) {
    if (i % kBlock == 0) centroids.startblock(i);
    const int c = work[i];
    if (counts[c] == 1) {
      if (gathers) centroids.add(i, c);
      continue;
    }
    // The item moves to the first cluster strictly nearer than everything before it, starting
    // from its own (which can never be strictly nearer than itself): the lowest-numbered of the
    // nearest clusters if that beats its own, else it stays. The counts follow only the final
    // move, since nothing reads them during one item's scan.
    const double* dist = centroids.item(i);
    double best = dist[c];
    int nearest = c;
    for (int j = 0; j < nclusters; j++) {
      const bool nearer = dist[j] < best;
      best = nearer ? dist[j] : best;
      nearest = nearer ? j : nearest;
    }
    if (nearest != c) {
      counts[c]--;
      counts[nearest]++;
      work[i] = nearest;
    }
    if (gathers) centroids.add(i, nearest);
    total += best;
  }
  return total;
}

// Whether the partition work equals best up to a renumbering, read in the direction best -> work.
bool samepartition(int nitems, int nclusters, const int best[], const int work[], int table[]) {
  for (int j = 0; j < nclusters; j++) table[j] = -1;
  for (int i = 0; i < nitems; i++) {
    const int b = best[i];
    if (table[b] == -1)
      table[b] = work[i];
    else if (table[b] != work[i])
      return false;
  }
  return true;
}

bool inrange(int nitems, int nclusters, const int ids[]) {
  for (int i = 0; i < nitems; i++)
    if (ids[i] < 0 || ids[i] >= nclusters) return false;
  return true;
}

}  // namespace
}  // namespace cluster

void kcluster(int nclusters, int nrows, int ncols, double** data, int** mask,
              const double weight[], int transpose, int npass, char method, char metric,
              int ids[], double* error, int* nfound) {
  using namespace cluster;
  const int nitems = transpose ? ncols : nrows;
  const int ndims = transpose ? nrows : ncols;
  if (nclusters > nitems || nclusters < 1 || (npass == 0 && !inrange(nitems, nclusters, ids))) {
    *nfound = 0;
    return;
  }
  *nfound = -1;

  Scratch<int> counts(nclusters);
  if (!counts) return;
  Scratch<int> ownwork = scratchif<int>(npass > 1, nitems);
  Scratch<int> table = scratchif<int>(npass > 1, nclusters);
  if (npass > 1 && (!ownwork || !table)) return;
  int* const work = npass > 1 ? ownwork.get() : ids;
  double** cdata;
  int** cmask;
  if (!makedatamask(transpose ? ndims : nclusters, transpose ? nclusters : ndims, &cdata, &cmask))
    return;
  const int crows = transpose ? ndims : nclusters;
  const DistanceMeasure measure = setmetric(metric);
  const bool unit = Centroids::unitcase(measure, nrows, ncols, mask, weight, transpose);
  Scratch<double> medianscratch = scratchif<double>(method == 'm', nitems);
  Scratch<int> saved(nitems);
  Scratch<double> dist = scratchif<double>(!unit, nclusters);
  Scratch<double> unitscratch =
      scratchif<double>(unit, Centroids::unitscratch(nitems, ndims, nclusters));
  if ((method == 'm' && !medianscratch) || !saved || (!unit && !dist) || (unit && !unitscratch)) {
    freedatamask(crows, cdata, cmask);
    return;
  }
  Centroids centroids(measure, nclusters, nrows, ncols, data, mask, weight, transpose, method,
                      cdata, cmask, medianscratch.get(), unitscratch.get(), dist.get());

  *error = kNoValue;
  *nfound = 1;
  const int passes = npass > 1 ? npass : 1;
  for (int pass = 0; pass < passes; pass++) {
    if (npass != 0) randomassign(nclusters, nitems, work);
    for (int j = 0; j < nclusters; j++) counts[j] = 0;
    for (int i = 0; i < nitems; i++) counts[work[i]]++;

    int period = 10;
    double previous = kNoValue;
    double total = 0.0;
    for (int t = 0;; t++) {
      if (t % period == 0) {
        std::memcpy(saved.get(), work, sizeof(int) * nitems);
        if (period <= 1073741822) period *= 2;
      }
      centroids.compute(work, counts.get(), t > 0);
      total = sweep(nitems, nclusters, centroids, work, counts.get());
      if (total >= previous) break;
      if (std::memcmp(saved.get(), work, sizeof(int) * nitems) == 0) break;
      previous = total;
    }

    if (npass <= 1) {
      *error = total;
    } else if (pass == 0) {
      std::memcpy(ids, work, sizeof(int) * nitems);
      *error = total;
    } else if (samepartition(nitems, nclusters, ids, work, table.get())) {
      (*nfound)++;
    } else if (total < *error) {
      std::memcpy(ids, work, sizeof(int) * nitems);
      *error = total;
      *nfound = 1;
    }
  }
  freedatamask(crows, cdata, cmask);
}
