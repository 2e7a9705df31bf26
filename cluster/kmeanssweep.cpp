// One reassignment sweep of kcluster, in two phases. Phase A finds for every item, from its
// distances alone, the cluster it goes to unless it is alone in its own, and the distance that
// then enters the total; it may run on several threads, each item by the same operations whichever
// thread takes it. Phase B walks the items in order, skips those alone in their cluster, moves
// the others and sums the total: only it reads the member counts, which follow every move.
#include "kmeans.h"

namespace cluster {
namespace {

// The general case: the selected measure, once per item and centroid (item first, centroid
// second).
class MeasuredDistances {
 public:
  MeasuredDistances(const Items& items, DistanceMeasure measure, const CentroidTable& table,
                    int nclusters)
      : items_(items), measure_(measure), table_(table), nclusters_(nclusters) {}
  static constexpr bool kBlockScan = false;  // a block costs what its items cost one by one
  double one(int i, int j) const {
    return measure_(items_.ndims(), items_.data, table_.data(), items_.mask, table_.mask(),
                    items_.weight, i, j, items_.transpose);
  }
  // Every centroid considered in turn.
  void scan(int i, Nearest& scan) const {
    for (int j = 0; j < nclusters_; j++) scan.consider(j, one(i, j));
  }
  // out[b] = the distance of item i0 + b to its own centroid, b < count.
  void owns(int i0, int count, const int work[], double out[]) const {
    for (int b = 0; b < count; b++) out[b] = one(i0 + b, work[i0 + b]);
  }
  // The scans of items i0 .. i1-1, each from its own distance.
  void scanall(int i0, int i1, const int work[], Choices out, Bounds* bounds) const {
    for (int i = i0; i < i1; i++) {
      Nearest s;
      s.start(work[i], one(i, work[i]));
      scan(i, s);
      out.nearest[i] = s.nearest;
      out.best[i] = s.best;
      if (bounds) bounds->record(i, s.second());
    }
  }

 private:
  const Items& items_;
  DistanceMeasure measure_;
  const CentroidTable& table_;
  int nclusters_;
};

// The unit case: kBlock items against up to kCentroidChunk centroids at a time, or one item
// against its chunks of centroids.
class UnitDistances {
 public:
  UnitDistances(const UnitKernel& kernel, int nclusters) : kernel_(kernel), nclusters_(nclusters) {}
  static constexpr bool kBlockScan = true;  // a block costs little more than one item
  double one(int i, int j) const { return kernel_.one(i, j); }
  void owns(int i0, int count, const int work[], double out[]) const {
    int clusters[kBlock] = {};
    for (int b = 0; b < count; b++) clusters[b] = work[i0 + b];
    kernel_.own(i0, clusters, out);
  }
  void scan(int i, Nearest& scan) const {
    double distances[kCentroidChunk];
    for (int j0 = 0; j0 < nclusters_; j0 += kCentroidChunk) {
      const int j1 = nclusters_ - j0 < kCentroidChunk ? nclusters_ : j0 + kCentroidChunk;
      kernel_.row(i, j0, j1, distances);
      for (int j = j0; j < j1; j++) scan.consider(j, distances[j - j0]);
    }
  }
  // i0 is a multiple of kBlock.
  void scanall(int i0, int i1, const int work[], Choices out, Bounds* bounds) const {
    for (int b0 = i0; b0 < i1; b0 += kBlock) {
      const int count = i1 - b0 < kBlock ? i1 - b0 : kBlock;
      Nearest scan[kBlock];
      double distances[kBlock * kCentroidChunk];
      // With one chunk the own distance comes from it; else it is computed first, same bits.
      const bool whole = nclusters_ <= kCentroidChunk;
      if (!whole)
        for (int b = 0; b < count; b++) scan[b].start(work[b0 + b], one(b0 + b, work[b0 + b]));
      for (int j0 = 0; j0 < nclusters_; j0 += kCentroidChunk) {
        const int j1 = nclusters_ - j0 < kCentroidChunk ? nclusters_ : j0 + kCentroidChunk;
        const int width = j1 - j0;
        kernel_.block(b0, j0, j1, distances);
        for (int b = 0; b < count; b++) {
          const double* row = distances + b * width;
          if (whole) scan[b].start(work[b0 + b], row[work[b0 + b]]);
          for (int j = j0; j < j1; j++) scan[b].consider(j, row[j - j0]);
        }
      }
      for (int b = 0; b < count; b++) {
        out.nearest[b0 + b] = scan[b].nearest;
        out.best[b0 + b] = scan[b].best;
        if (bounds) bounds->record(b0 + b, scan[b].second());
      }
    }
  }

 private:
  const UnitKernel& kernel_;
  int nclusters_;
};

// Phase A for items i0 .. i1-1 (i0 a multiple of kBlock). With bounds that prove, an item is
// settled from its own distance when its bound shows no other centroid strictly nearer, and
// scanned over every centroid otherwise; either way it gets the choice of the full scan.
template <class Distances>
void choose(const Distances& distances, Bounds* bounds, int i0, int i1, const int work[],
            Choices out) {
  if (!bounds || !bounds->proving()) {
    distances.scanall(i0, i1, work, out, bounds);
    return;
  }
  for (int b0 = i0; b0 < i1; b0 += kBlock) {
    const int count = i1 - b0 < kBlock ? i1 - b0 : kBlock;
    double owns[kBlock];
    distances.owns(b0, count, work, owns);
    bool settled[kBlock];
    bounds->settles(b0, count, work, owns, settled);
    int open = 0;
    for (int b = 0; b < count; b++) open += !settled[b];
    // Where the kernel scans a block for little more than its open items, it scans all of them:
    // a settled item's scan chooses its own cluster at its own distance, and bounds it afresh.
    if (Distances::kBlockScan && 2 * open >= count) {
      distances.scanall(b0, b0 + count, work, out, bounds);
      continue;
    }
    for (int b = 0; b < count; b++) {
      const int i = b0 + b, c = work[i];
      out.nearest[i] = c;
      out.best[i] = owns[b];
      if (settled[b]) continue;
      Nearest scan;
      scan.start(c, owns[b]);
      distances.scan(i, scan);
      out.nearest[i] = scan.nearest;
      out.best[i] = scan.best;
      bounds->record(i, scan.second());
    }
  }
}

// Phase B for items i0 .. i1-1, the items before them done: adds their part of the total.
void settle(int i0, int i1, Bounds* bounds, int work[], int counts[], Choices choices,
            double& total) {
  for (int i = i0; i < i1; i++) {
    const int c = work[i];
    const int nearest = choices.nearest[i];
    if (counts[c] == 1) {
      if (bounds && nearest != c) bounds->forget(i);
      continue;
    }
    if (nearest != c) {
      counts[c]--;
      counts[nearest]++;
      work[i] = nearest;
    }
    total += choices.best[i];
  }
}

// Phase A on the team's threads, in blocks of whole kBlocks, then phase B. With a kernel to
// gather into, the two phases and the sums go block by block on the calling thread instead,
// each block's items read once while they are at hand: the same operations in the same order.
template <class Distances>
double sweepwith(int nitems, const Distances& distances, Bounds* bounds, int work[], int counts[],
                 Choices choices, UnitKernel* gather, common::Team& team) {
  double total = 0.0;
  if (gather) {
    constexpr int kRun = kBlock * 32;
    gather->clearsums();
    for (int i0 = 0; i0 < nitems; i0 += kRun) {
      const int i1 = nitems - i0 < kRun ? nitems : i0 + kRun;
      choose(distances, bounds, i0, i1, work, choices);
      settle(i0, i1, bounds, work, counts, choices, total);
      gather->addsums(work, i0, i1);
    }
    return total;
  }
  const std::size_t grain = kBlock * 64;
  team.run(nitems, grain, [&](std::size_t i0, std::size_t i1) {
    choose(distances, bounds, static_cast<int>(i0), static_cast<int>(i1), work, choices);
  });
  settle(0, nitems, bounds, work, counts, choices, total);
  return total;
}

}  // namespace

double sweep(const Items& items, DistanceMeasure measure, const CentroidTable& table,
             UnitKernel* unit, Bounds* bounds, int nclusters, int work[], int counts[],
             Choices choices, bool gather, common::Team& team) {
  if (unit)
    return sweepwith(items.nitems(), UnitDistances(*unit, nclusters), bounds, work, counts, choices,
                     gather ? unit : nullptr, team);
  return sweepwith(items.nitems(), MeasuredDistances(items, measure, table, nclusters), bounds,
                   work, counts, choices, nullptr, team);
}

}  // namespace cluster
