// k-medoids (kmedoids, getclustermedoids): the alternation of medoids and nearest-medoid moves on a
// distance matrix, restarted from random partitions, keeping the solution of least total distance.
// A medoid always stays in its own cluster, so no cluster becomes empty; solutions are compared in
// item numbers (each item named by its medoid), so renumbered clusters compare equal.
#include <cstring>

#include "internal.h"

namespace cluster {
namespace {

// The distance between items a and b, a != b, from the lower triangle.
inline double between(double** distmatrix, int a, int b) {
  return a > b ? distmatrix[a][b] : distmatrix[b][a];
}

// Every item goes to its nearest medoid (a medoid to its own cluster); returns the total distance.
// On equal distances the lower cluster number wins.
double reassign(int nclusters, int nitems, double** distmatrix, const int medoids[], int work[]) {
  double total = 0.0;
  for (int i = 0; i < nitems; i++) {
    double best = kNoValue;
    for (int j = 0; j < nclusters; j++) {
      if (i == medoids[j]) {
        work[i] = j;
        best = 0.0;
        break;
      }
      const double d = between(distmatrix, i, medoids[j]);
      if (d < best) {
        work[i] = j;
        best = d;
      }
    }
    total += best;
  }
  return total;
}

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
  for (int i = 0; i < nitems; i++) {
    const int c = ids[i];
    double sum = 0.0;
    for (int k = 0; k < nitems; k++) {
      if (k == i || ids[k] != c) continue;
      sum += cluster::between(distmatrix, i, k);
      if (sum > costs[c]) break;
    }
    if (sum < costs[c]) {
      costs[c] = sum;
      medoids[c] = i;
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
      total = reassign(nclusters, nitems, distmatrix, medoids.get(), work);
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
