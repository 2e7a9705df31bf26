// One reassignment sweep of kcluster, in two phases and a total. Phase A finds for every item,
// from its distances alone, the cluster it goes to unless it is alone in its own, and the
// distance that then enters the total; it may run on several threads, each item by the same
// operations whichever thread takes it. Phase B walks the items in order, leaves out those alone
// in their cluster and moves the others: only it reads the member counts, which follow every
// move. The total sums the distances of the items not left out, in item order; it may be summed
// by one thread while the others run phase A of the next sweep.

#include <cstring>

#include "kmeans.h"

namespace cluster {
namespace {

// The set bits of the mask of one block (kBlock <= 8 bits), without the library call that
// __builtin_popcount becomes on processors without the instruction.
inline int blockcount(unsigned mask) {
  static_assert(kBlock <= 8, "a block's mask is one byte");
  mask = mask - ((mask >> 1) & 0x55u);
  mask = (mask & 0x33u) + ((mask >> 2) & 0x33u);
  return static_cast<int>((mask + (mask >> 4)) & 0x0fu);
}

// to[0 .. count-1] = from[0 .. count-1], count <= kBlock: a whole block in fixed-size moves.
template <class T>
inline void copy(T to[], const T from[], int count) {
  if (count == kBlock) {
    std::memcpy(to, from, sizeof(T) * kBlock);
    return;
  }
  for (int b = 0; b < count; b++) to[b] = from[b];
}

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
  // i0 is a multiple of kBlock; a short block is padded with cluster 0.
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
    const unsigned open = ((1u << count) - 1) & ~bounds->settles(b0, count, work, owns);
    // Where the kernel scans a block for little more than its open items, it scans all of them:
    // a settled item's scan chooses its own cluster at its own distance, and bounds it afresh.
    if (Distances::kBlockScan && 2 * blockcount(open) >= count) {
      distances.scanall(b0, b0 + count, work, out, bounds);
      continue;
    }
    copy(out.nearest + b0, work + b0, count);
    copy(out.best + b0, owns, count);
    for (unsigned rest = open; rest != 0; rest &= rest - 1) {
      const int b = __builtin_ctz(rest), i = b0 + b;
      Nearest scan;
      scan.start(work[i], owns[b]);
      distances.scan(i, scan);
      out.nearest[i] = scan.nearest;
      out.best[i] = scan.best;
      bounds->record(i, scan.second());
    }
  }
}

// Phase B over consecutive ranges of items in increasing order. While no cluster has a single
// member, an item that stays where it is needs nothing: the items are passed over in runs of
// kBlock up to the next one whose choice differs. changed[] is cleared when the settler starts.
class Settler {
 public:
  Settler(int nclusters, int counts[], unsigned char changed[])
      : counts_(counts), changed_(changed) {
    for (int j = 0; j < nclusters; j++) {
      changed[j] = 0;
      singles_ += counts[j] == 1;
    }
  }
  void run(int i0, int i1, Bounds* bounds, int work[], Choices choices) {
    int* const nearest = choices.nearest;
    for (int i = i0; i < i1; i++) {
      if (singles_ == 0) {
        while (i + kBlock <= i1 && std::memcmp(nearest + i, work + i, sizeof(int) * kBlock) == 0)
          i += kBlock;
        while (i < i1 && nearest[i] == work[i]) i++;
        if (i == i1) break;
      }
      const int c = work[i], to = nearest[i];
      if (counts_[c] == 1) {
        if (bounds && to != c) bounds->forget(i);
        nearest[i] = -1;
      } else if (to != c) {
        move(i, to, work);
      }
    }
  }
  // Item i leaves its cluster, which has another member, for cluster to.
  void move(int i, int to, int work[]) {
    const int c = work[i];
    singles_ += (counts_[c] == 2) + (counts_[to] == 0) - (counts_[to] == 1);
    counts_[c]--;
    counts_[to]++;
    work[i] = to;
    changed_[c] = changed_[to] = 1;
  }

 private:
  int* counts_;
  unsigned char* changed_;
  int singles_ = 0;  // clusters with one member
};

// total plus the distances of items i0 .. i1-1 not left out, added in item order.
double addtotal(double total, int i0, int i1, const Choices& choices) {
  for (int i = i0; i < i1; i++)
    if (choices.nearest[i] >= 0) total += choices.best[i];
  return total;
}

// Phase A on the team's threads in blocks of kGrain items, one job of the team, each listing its
// movers when choices has room for them; with pending, one more job sums the total of the
// pending sweep into *pendingtotal.
template <class Distances>
void choosewith(int nitems, const Distances& distances, Bounds* bounds, const int work[],
                Choices choices, const Choices* pending, double* pendingtotal,
                common::Team& team) {
  const std::size_t first = pending ? 1 : 0;
  team.run(first + ngrains(nitems), 1, [&](std::size_t job, std::size_t) {
    if (job < first) {
      *pendingtotal = sweeptotal(nitems, *pending);
      return;
    }
    const int block = static_cast<int>(job - first), i0 = block * kGrain;
    const int i1 = nitems - i0 < kGrain ? nitems : i0 + kGrain;
    choose(distances, bounds, i0, i1, work, choices);
    if (!choices.movers) return;
    int* const listed = choices.movers + i0;
    int n = 0;
    for (int i = i0; i < i1; i++) {
      listed[n] = i;
      n += choices.nearest[i] != work[i];
    }
    choices.nmovers[block] = n;
  });
}

// Whether the movers that phase A listed cannot bring any cluster with members down to a single
// one: they are at most the smallest member count less two.
bool fewmovers(int nitems, int nclusters, const int counts[], const Choices& choices) {
  if (!choices.movers) return false;
  long movers = 0;
  for (int b = 0; b < ngrains(nitems); b++) movers += choices.nmovers[b];
  for (int j = 0; j < nclusters; j++)
    if (counts[j] > 0 && movers > counts[j] - 2L) return false;
  return true;
}

}  // namespace

double sweeptotal(int nitems, const Choices& choices) { return addtotal(0.0, 0, nitems, choices); }

void choose(const Items& items, DistanceMeasure measure, const CentroidTable& table,
            const UnitKernel* unit, Bounds* bounds, int nclusters, const int work[],
            Choices choices, const Choices* pending, double* pendingtotal, common::Team& team) {
  if (unit)
    return choosewith(items.nitems(), UnitDistances(*unit, nclusters), bounds, work, choices,
                      pending, pendingtotal, team);
  choosewith(items.nitems(), MeasuredDistances(items, measure, table, nclusters), bounds, work,
             choices, pending, pendingtotal, team);
}

void settle(int nitems, int nclusters, Bounds* bounds, int work[], int counts[], Choices choices,
            unsigned char changed[]) {
  const bool listed = fewmovers(nitems, nclusters, counts, choices);
  Settler settler(nclusters, counts, changed);
  if (!listed) {
    settler.run(0, nitems, bounds, work, choices);
    return;
  }
  // Every count stays at 2 or more throughout, so the walk would move every mover and pass over
  // every other item.
  for (int b = 0; b < ngrains(nitems); b++) {
    const int* const movers = choices.movers + static_cast<std::size_t>(b) * kGrain;
    for (int k = 0; k < choices.nmovers[b]; k++)
      settler.move(movers[k], choices.nearest[movers[k]], work);
  }
}

double sweepgathering(const Items& items, UnitKernel& unit, Bounds* bounds, int nclusters,
                      int work[], int counts[], Choices choices, unsigned char changed[]) {
  constexpr int kRun = kBlock * 32;
  const int nitems = items.nitems();
  const UnitDistances distances(unit, nclusters);
  unit.startsums(changed, counts);  // before the settler clears changed
  Settler settler(nclusters, counts, changed);
  double total = 0.0;
  for (int i0 = 0; i0 < nitems; i0 += kRun) {
    const int i1 = nitems - i0 < kRun ? nitems : i0 + kRun;
    choose(distances, bounds, i0, i1, work, choices);
    settler.run(i0, i1, bounds, work, choices);
    total = addtotal(total, i0, i1, choices);
    unit.addsums(work, i0, i1, changed);
  }
  return total;
}

}  // namespace cluster
