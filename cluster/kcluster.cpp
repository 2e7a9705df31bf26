// k-means and k-medians (kcluster): the alternation of centroids and nearest-centroid moves,
// restarted from random partitions; the best partition is kept up to a renumbering of clusters.
// Within one sweep the centroids stay fixed while the member counts follow every move, so an item
// moves only to a strictly nearer centroid and never out of a cluster it is alone in: no cluster
// becomes empty.
#include <cstring>
#include <optional>

#include "kmeans.h"

namespace cluster {
namespace {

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
  int* work;    // the working partition (ids itself when npass <= 1)
  int* counts;  // the member counts of work
  int* saved;   // the snapshot of work
  int* table;   // the renumbering table (npass > 1)
  unsigned char* changed;  // per cluster: whether its members changed in the last sweep
  // The choices of the sweeps, used in turn: on a team of several threads two sets (the total of
  // one sweep is summed while the next one chooses), else one set twice.
  Choices choices[2];
};

// The passes of kcluster (see there), each from a random partition unless npass is 0.
void passes(const Items& items, int nclusters, int npass, char method, DistanceMeasure measure,
            CentroidTable& centroids, UnitKernel* unit, Bounds* bounds, common::Team& team,
            const Workspace& w, int ids[], double* error, int* nfound) {
  const int nitems = items.nitems();
  // On one thread the sweeps gather the sums of the next means (see sweepgathering).
  const bool gather = unit && method != 'm' && team.size() == 1;
  int* const work = w.work;
  int* const counts = w.counts;
  *error = kNoValue;
  *nfound = 1;
  const int npasses = npass > 1 ? npass : 1;
  for (int pass = 0; pass < npasses; pass++) {
    if (npass != 0) randomassign(nclusters, nitems, work);
    for (int j = 0; j < nclusters; j++) counts[j] = 0;
    for (int i = 0; i < nitems; i++) counts[work[i]]++;
    for (int j = 0; j < nclusters; j++) w.changed[j] = 1;
    if (bounds) bounds->reset();

    // On several threads the total of a sweep is summed during phase A of the next one, so
    // its test comes one step later; the partition the pass ends on is still the one of the
    // sweep tested, since phase A moves no item. Either test ends the pass at the same point, so
    // the order in which they are made does not matter.
    int period = 10;
    double previous = kNoValue;
    double total = 0.0;
    const Choices* pending = nullptr;  // the last sweep, while its total is still to be summed
    for (int t = 0;; t++) {
      if (t % period == 0) {
        std::memcpy(w.saved, work, sizeof(int) * nitems);
        if (period <= 1073741822) period *= 2;
      }
      centroids.compute(work, counts, unit, w.changed, t > 0 && gather, team);
      if (bounds) bounds->update(centroids, counts);
      if (gather) {
        total = sweepgathering(items, *unit, bounds, nclusters, work, counts, w.choices[0],
                               w.changed);
        if (total >= previous || std::memcmp(w.saved, work, sizeof(int) * nitems) == 0) break;
        previous = total;
        continue;
      }
      const Choices& now = w.choices[t % 2];
      double last = 0.0;
      choose(items, measure, centroids, unit, bounds, nclusters, work, now, pending, &last, team);
      if (pending) {
        total = last;
        if (total >= previous) break;
        previous = total;
        pending = nullptr;
      }
      settle(nitems, nclusters, bounds, work, counts, now, w.changed);
      if (std::memcmp(w.saved, work, sizeof(int) * nitems) == 0) {
        total = sweeptotal(nitems, now);
        break;
      }
      if (team.size() > 1) {
        pending = &now;
        continue;
      }
      total = sweeptotal(nitems, now);
      if (total >= previous) break;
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

void kcluster(int nclusters, int nrows, int ncols, double** data, int** mask, const double weight[],
              int transpose, int npass, char method, char metric, int ids[], double* error,
              int* nfound) {
  using namespace cluster;
  const Items items{nrows, ncols, data, mask, weight, transpose};
  const int nitems = items.nitems(), ndims = items.ndims();
  if (nclusters > nitems || nclusters < 1 || (npass == 0 && !inrange(nitems, nclusters, ids))) {
    *nfound = 0;
    return;
  }
  *nfound = -1;

  // One team for every sweep of the call.
  common::Team team(common::threadsfor(static_cast<std::size_t>(nitems) * ndims, kValuesPerThread));
  const bool overlap = team.size() > 1;
  Scratch<int> counts(nclusters);
  Scratch<int> ownwork = scratchif<int>(npass > 1, nitems);
  Scratch<int> table = scratchif<int>(npass > 1, nclusters);
  Scratch<int> saved(nitems);
  Scratch<unsigned char> changed(nclusters);
  Scratch<int> nearest(nitems);
  Scratch<double> best(nitems);
  Scratch<int> nextnearest = scratchif<int>(overlap, nitems);
  Scratch<double> nextbest = scratchif<double>(overlap, nitems);
  // On several threads phase A lists its movers, for settle; one sweep's list at a time.
  Scratch<int> movers = scratchif<int>(overlap, nitems);
  Scratch<int> nmovers = scratchif<int>(overlap, ngrains(nitems));
  CentroidTable centroids(items, nclusters, method);
  if (!counts || (npass > 1 && (!ownwork || !table)) || !saved || !changed || !nearest || !best ||
      (overlap && (!nextnearest || !nextbest || !movers || !nmovers)) || !centroids)
    return;
  const Workspace w{npass > 1 ? ownwork.get() : ids,
                    counts.get(),
                    saved.get(),
                    table.get(),
                    changed.get(),
                    {{nearest.get(), best.get(), movers.get(), nmovers.get()},
                     overlap ? Choices{nextnearest.get(), nextbest.get(), movers.get(),
                                       nmovers.get()}
                             : Choices{nearest.get(), best.get()}}};

  const DistanceMeasure measure = setmetric(metric);
  std::optional<Bounds> bounds;
  if (Bounds::applies(measure, items, &team)) {
    bounds.emplace(items, nclusters);
    if (!*bounds) return;
  }
  Bounds* const b = bounds ? &*bounds : nullptr;
  // The unit kernel serves euclid with the rows as items.
  std::optional<UnitKernel> kernel;
  if (measure == euclid && !transpose && unitcase(nrows, ncols, mask, weight, transpose, &team)) {
    kernel.emplace(items, nclusters, team);
    if (!*kernel) return;
  }
  passes(items, nclusters, npass, method, measure, centroids, kernel ? &*kernel : nullptr, b, team,
         w, ids, error, nfound);
}
