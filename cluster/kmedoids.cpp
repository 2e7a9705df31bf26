// k-medoids (kmedoids, getclustermedoids): the alternation of medoids and nearest-medoid moves on a
// distance matrix, restarted from random partitions, keeping the solution of least total distance.
// A medoid always stays in its own cluster, so no cluster becomes empty; solutions are compared in
// item numbers (each item named by its medoid), so renumbered clusters compare equal.
// The items' summed distances are computed on several threads; which item becomes a medoid is
// decided on the calling thread, item by item in increasing order, as one thread decides it.
#include <cmath>
#include <cstring>

#include "internal.h"
#include "threads.h"

namespace cluster {
namespace {

// The distance between items a and b, a != b, from the lower triangle.
inline double between(double** distmatrix, int a, int b) {
  return a > b ? distmatrix[a][b] : distmatrix[b][a];
}

// Every item goes to its nearest medoid (a medoid to its own cluster); returns the total distance,
// summed in item order. On equal distances the lower cluster number wins. With nearest (scratch
// of nitems doubles) the items are placed on the team and their distances summed afterwards.
double reassign(common::Team& team, int nclusters, int nitems, double** distmatrix,
                const int medoids[], int work[], double nearest[]) {
  const auto place = [&](int i) {
    double best = kNoValue;
    for (int j = 0; j < nclusters; j++) {
      if (i == medoids[j]) {
        work[i] = j;
        return 0.0;
      }
      const double d = between(distmatrix, i, medoids[j]);
      if (d < best) {
        work[i] = j;
        best = d;
      }
    }
    return best;
  };
  double total = 0.0;
  if (!nearest) {
    for (int i = 0; i < nitems; i++) total += place(i);
    return total;
  }
  team.run(nitems, 256, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; i++) nearest[i] = place(static_cast<int>(i));
  });
  for (int i = 0; i < nitems; i++) total += nearest[i];
  return total;
}

// The summed distance of item i to the other members of its cluster, added in increasing item
// order, and the largest of the running sums. The summation stops (stopped) as soon as a running
// sum exceeds bound: then i cannot become the medoid of a cluster whose best sum is at most bound.
struct Candidate {
  double sum, highest;
  bool stopped;
};

Candidate sumofdistances(int nitems, double** distmatrix, const int ids[], int i, double bound) {
  const int c = ids[i];
  Candidate s{0.0, -INFINITY, false};
  for (int k = 0; k < nitems; k++) {
    if (k == i || ids[k] != c) continue;
    s.sum += between(distmatrix, i, k);
    if (s.sum > bound) {
      s.stopped = true;
      return s;
    }
    if (s.sum > s.highest) s.highest = s.sum;
  }
  return s;
}

// Items whose sums are computed at once: at most this many on the stack.
constexpr int kCandidates = 1024;

// Whether ids names every cluster 0 .. nclusters-1 and nothing else; counts is scratch.
bool coverspartition(int nclusters, int nitems, const int ids[], int counts[]) {
  for (int j = 0; j < nclusters; j++) counts[j] = 0;
  for (int i = 0; i < nitems; i++) {
    if (ids[i] < 0 || ids[i] >= nclusters) return false;
    counts[ids[i]]++;
  }
  for (int j = 0; j < nclusters; j++)
    if (counts[j] == 0) return false;
  return true;
}

// getclustermedoids without its checks, for a partition whose numbers all lie in 0 .. nclusters-1.
void medoidsof(int nclusters, int nitems, double** distmatrix, const int ids[], int medoids[],
               double costs[]) {
  for (int j = 0; j < nclusters; j++) costs[j] = kNoValue;
  // Every cluster with members starts from its first member, so that a cluster none of whose sums
  // falls below the largest double (NaN or infinite distances) still has a member as its medoid.
  // Any sum below it replaces this start exactly as the scan below would have set it.
  for (int i = nitems - 1; i >= 0; i--) medoids[ids[i]] = i;
  // Item i, taken in turn, becomes the medoid exactly when its summation runs to the end without
  // a running sum above costs[c] and the sum is below it. The items of a chunk are summed at once
  // against an upper bound of the cost at their turn: the cost from before the chunk (costs only
  // fall), and for the items after a cluster's first member f the highest running sum of f's
  // full summation when that ends in a number (after f's turn the cost is at most that: f was
  // stopped by a lower cost, became the medoid with its sum, or its sum was not below the
  // cost). An item stopped by such a bound would have been stopped at its turn as well, and for
  // the others the highest running sum decides at their turn. On one thread a chunk is one item,
  // whose bound is the cost at its turn, as in the plain scan.
  common::Team team(threadsforwork(static_cast<double>(nitems) * nitems / (nclusters > 0 ? nclusters : 1)));
  constexpr int most = kCandidates;
  const int chunk = team.size() == 1 ? 1 : (32 * team.size() < most ? 32 * team.size() : most);
  Candidate candidate[most];
  int first[most];
  double firstbound[most];
  const bool seeded = chunk > 1 && nclusters <= most;
  if (seeded)
    team.run(nclusters, 1, [&](std::size_t begin, std::size_t end) {
      for (std::size_t c = begin; c < end; c++) {
        first[c] = medoids[c];
        firstbound[c] = kNoValue;
        if (first[c] < 0 || first[c] >= nitems || ids[first[c]] != static_cast<int>(c)) continue;
        const Candidate f = sumofdistances(nitems, distmatrix, ids, first[c], INFINITY);
        if (!std::isnan(f.sum) && f.highest < firstbound[c]) firstbound[c] = f.highest;
      }
    });
  for (int start = 0; start < nitems; start += chunk) {
    const int n = nitems - start < chunk ? nitems - start : chunk;
    team.run(n, 4, [&](std::size_t begin, std::size_t end) {
      for (std::size_t r = begin; r < end; r++) {
        const int i = start + static_cast<int>(r), c = ids[i];
        double bound = costs[c];
        if (seeded && i > first[c] && firstbound[c] < bound) bound = firstbound[c];
        candidate[r] = sumofdistances(nitems, distmatrix, ids, i, bound);
      }
    });
    for (int r = 0; r < n; r++) {
      const int i = start + r, c = ids[i];
      const Candidate& s = candidate[r];
      if (!s.stopped && !(s.highest > costs[c]) && s.sum < costs[c]) {
        costs[c] = s.sum;
        medoids[c] = i;
      }
    }
  }
}

}  // namespace
}  // namespace cluster

// Every number is checked before anything is written: one out of range would index outside
// medoids and costs.
void getclustermedoids(int nclusters, int nitems, double** distmatrix, const int ids[],
                       int medoids[], double costs[]) {
  if (nclusters < 0 || nitems < 0) return;
  for (int i = 0; i < nitems; i++)
    if (ids[i] < 0 || ids[i] >= nclusters) return;
  cluster::medoidsof(nclusters, nitems, distmatrix, ids, medoids, costs);
}

void kmedoids(int nclusters, int nitems, double** distmatrix, int npass, int ids[],
              double* error, int* nfound) {
  using namespace cluster;
  if (nitems < nclusters || nclusters < 1) {
    *nfound = 0;
    return;
  }
  *nfound = -1;
  Scratch<int> saved(nitems);
  if (!saved) return;
  Scratch<int> medoids(nclusters);
  if (!medoids) return;
  if (npass == 0 && !coverspartition(nclusters, nitems, ids, medoids.get())) {
    *nfound = 0;
    return;
  }
  Scratch<double> costs(nclusters);
  if (!costs) return;
  Scratch<int> ownwork = scratchif<int>(npass > 1, nitems);
  if (npass > 1 && !ownwork) return;
  int* const work = npass > 1 ? ownwork.get() : ids;
  common::Team team(threadsforwork(static_cast<double>(nitems) * nclusters));
  Scratch<double> nearest = scratchif<double>(team.size() > 1, nitems);
  if (team.size() > 1 && !nearest) return;

  *error = kNoValue;
  const int passes = npass > 1 ? npass : 1;
  for (int pass = 0; pass < passes; pass++) {
    if (npass != 0) randomassign(nclusters, nitems, work);
    double previous = kNoValue;
    double total = 0.0;
    int period = 10;
    for (int t = 0;; t++) {
      if (t % period == 0) {
        std::memcpy(saved.get(), work, sizeof(int) * nitems);
        if (period <= 1073741822) period *= 2;
      }
      medoidsof(nclusters, nitems, distmatrix, work, medoids.get(), costs.get());
      total = reassign(team, nclusters, nitems, distmatrix, medoids.get(), work, nearest.get());
      if (total >= previous) break;
      if (std::memcmp(saved.get(), work, sizeof(int) * nitems) == 0) break;
      previous = total;
    }

    // The first pass is the best so far even when its total is not below the largest double
    // (infinite or NaN distances), so that a finished call always reports a solution.
    if (pass == 0 || total < *error) {
      *nfound = 1;
      *error = total;
      for (int i = 0; i < nitems; i++) ids[i] = medoids[work[i]];
    } else {
      int i = 0;
      while (i < nitems && ids[i] == medoids[work[i]]) i++;
      if (i == nitems) (*nfound)++;
    }
  }
}
