// k-means and k-medians (kcluster): the alternation of centroids and nearest-centroid moves,
// restarted from random partitions; the best partition is kept up to a renumbering of clusters.
// Within one sweep the centroids stay fixed while the member counts follow every move, so an item
// moves only to a strictly nearer centroid and never out of a cluster it is alone in: no cluster
// becomes empty.
// A sweep runs in two phases. Phase A finds for every item, from its distances alone, the cluster
// it goes to unless it is alone in its own, and the distance that then enters the total. Phase B
// walks the items in order, skips those alone in their cluster, moves the others and sums the
// total: only it reads the member counts, which follow every move.
#include <cstring>

#include "kmeans.h"

namespace cluster {
namespace {

// The scan of one item over the centroids in increasing order, starting from its own: the item
// goes to the first centroid strictly nearer than everything before it, its own counted first
// (so a tie keeps it, and a NaN distance never wins).
struct Nearest {
  int nearest = 0;
  double best = 0.0;
  void start(int own, double distance) {
    nearest = own;
    best = distance;
  }
  void consider(int j, double distance) {
    const bool nearer = distance < best;
    best = nearer ? distance : best;
    nearest = nearer ? j : nearest;
  }
};

// Phase A's result for every item.
struct Choices {
  int* nearest;
  double* best;
};

// The general case: the selected measure, once per item and centroid (item first, centroid
// second).
class MeasuredDistances {
 public:
  MeasuredDistances(const Items& items, DistanceMeasure measure, const CentroidTable& table)
      : items_(items), measure_(measure), table_(table) {}
  UnitKernel* kernel() const { return nullptr; }

  double one(int i, int j) const {
    return measure_(items_.ndims(), items_.data, table_.data(), items_.mask, table_.mask(),
                    items_.weight, i, j, items_.transpose);
  }
  void choose(int nclusters, int i0, int i1, const int work[], Choices out) const {
    for (int i = i0; i < i1; i++) {
      Nearest scan;
      scan.start(work[i], one(i, work[i]));
      for (int j = 0; j < nclusters; j++) scan.consider(j, one(i, j));
      out.nearest[i] = scan.nearest;
      out.best[i] = scan.best;
    }
  }

 private:
  const Items& items_;
  DistanceMeasure measure_;
  const CentroidTable& table_;
};

// The unit case: kBlock items against up to kCentroidChunk centroids at a time.
class UnitDistances {
 public:
  explicit UnitDistances(UnitKernel& kernel) : kernel_(kernel) {}
  UnitKernel* kernel() const { return &kernel_; }

  // i0 is a multiple of kBlock.
  void choose(int nclusters, int i0, int i1, const int work[], Choices out) const {
    for (int b0 = i0; b0 < i1; b0 += kBlock) {
      const int count = i1 - b0 < kBlock ? i1 - b0 : kBlock;
      Nearest scan[kBlock];
      double distances[kBlock * kCentroidChunk];
      // With one chunk the own distance comes from it; else it is computed first, same bits.
      const bool whole = nclusters <= kCentroidChunk;
      if (!whole)
        for (int b = 0; b < count; b++) scan[b].start(work[b0 + b], kernel_.one(b0 + b, work[b0 + b]));
      for (int j0 = 0; j0 < nclusters; j0 += kCentroidChunk) {
        const int j1 = nclusters - j0 < kCentroidChunk ? nclusters : j0 + kCentroidChunk;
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
      }
    }
  }

 private:
  UnitKernel& kernel_;
};

// One reassignment sweep over the working partition under the centroids of the table; returns
// the total distance.
template <class Distances>
double sweep(int nitems, int nclusters, const Distances& distances, int work[], int counts[],
             Choices choices) {
  distances.choose(nclusters, 0, nitems, work, choices);
  double total = 0.0;
  for (int i = 0; i < nitems; i++) {
    const int c = work[i];
    if (counts[c] == 1) continue;
    const int nearest = choices.nearest[i];
    if (nearest != c) {
      counts[c]--;
      counts[nearest]++;
      work[i] = nearest;
    }
    total += choices.best[i];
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

// The working memory of the passes, allocated once per call.
struct Workspace {
  int* work;      // the working partition (ids itself when npass <= 1)
  int* counts;    // the member counts of work
  int* saved;     // the snapshot of work
  int* table;     // the renumbering table (npass > 1)
  Choices choices;
};

// The passes of kcluster (see there), each from a random partition unless npass is 0.
template <class Distances>
void passes(int nclusters, int nitems, int npass, CentroidTable& centroids,
            const Distances& distances, const Workspace& w, int ids[], double* error,
            int* nfound) {
  int* const work = w.work;
  int* const counts = w.counts;
  *error = kNoValue;
  *nfound = 1;
  const int npasses = npass > 1 ? npass : 1;
  for (int pass = 0; pass < npasses; pass++) {
    if (npass != 0) randomassign(nclusters, nitems, work);
    for (int j = 0; j < nclusters; j++) counts[j] = 0;
    for (int i = 0; i < nitems; i++) counts[work[i]]++;

    int period = 10;
    double previous = kNoValue;
    double total = 0.0;
    for (int t = 0;; t++) {
      if (t % period == 0) {
        std::memcpy(w.saved, work, sizeof(int) * nitems);
        if (period <= 1073741822) period *= 2;
      }
      centroids.compute(work, counts, distances.kernel());
      total = sweep(nitems, nclusters, distances, work, counts, w.choices);
      if (total >= previous) break;
      if (std::memcmp(w.saved, work, sizeof(int) * nitems) == 0) break;
      previous = total;
    }

    if (npass <= 1) {
      *error = total;
    } else if (pass == 0) {
      std::memcpy(ids, work, sizeof(int) * nitems);
      *error = total;
    } else if (samepartition(nitems, nclusters, ids, work, w.table)) {
      (*nfound)++;
    } else if (total < *error) {
      std::memcpy(ids, work, sizeof(int) * nitems);
      *error = total;
      *nfound = 1;
    }
  }
}

}  // namespace
}  // namespace cluster

void kcluster(int nclusters, int nrows, int ncols, double** data, int** mask,
              const double weight[], int transpose, int npass, char method, char metric,
              int ids[], double* error, int* nfound) {
  using namespace cluster;
  const Items items{nrows, ncols, data, mask, weight, transpose};
  const int nitems = items.nitems();
  if (nclusters > nitems || nclusters < 1 || (npass == 0 && !inrange(nitems, nclusters, ids))) {
    *nfound = 0;
    return;
  }
  *nfound = -1;

  Scratch<int> counts(nclusters);
  Scratch<int> ownwork = scratchif<int>(npass > 1, nitems);
  Scratch<int> table = scratchif<int>(npass > 1, nclusters);
  Scratch<int> saved(nitems);
  Scratch<int> nearest(nitems);
  Scratch<double> best(nitems);
  CentroidTable centroids(items, nclusters, method);
  if (!counts || (npass > 1 && (!ownwork || !table)) || !saved || !nearest || !best || !centroids)
    return;
  const Workspace w{npass > 1 ? ownwork.get() : ids, counts.get(), saved.get(), table.get(),
                    {nearest.get(), best.get()}};

  const DistanceMeasure measure = setmetric(metric);
  // The unit kernel serves euclid with the rows as items.
  if (measure == euclid && !transpose && unitcase(nrows, ncols, mask, weight, transpose)) {
    UnitKernel kernel(items, nclusters);
    if (!kernel) return;
    passes(nclusters, nitems, npass, centroids, UnitDistances(kernel), w, ids, error, nfound);
  } else {
    passes(nclusters, nitems, npass, centroids, MeasuredDistances(items, measure, centroids), w,
           ids, error, nfound);
  }
}
