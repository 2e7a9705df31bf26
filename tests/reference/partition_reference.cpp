// Plain reference implementation of kcluster, getclustermedoids and kmedoids (see the header).
// Every loop runs in the documented order and every comparison is strict or inclusive exactly as
// documented; the working memory is plain vectors, since the reference never runs out of memory.
#include "partition_reference.h"

#include <cfloat>
#include <vector>

#include "foundation_reference.h"

namespace reference {

namespace {

// The snapshot of a pass is taken at iterations 0, 20, 40, 80, ...: the period starts at 10 and
// doubles at every snapshot until it would pass the int range.
struct Snapshot {
  // Doubling the period lets a repeating sequence of partitions of any moderate length be caught
  // eventually, since a snapshot stays in place for longer each time.
  int period = 10;
  bool due(int t) const { return t % period == 0; }
  void advance() {
    // The largest period that still doubles is 1073741822, giving 2147483644, which fits a 32-bit
    // int.
    if (period <= 1073741822) period *= 2;
  }
};

// Only the lower triangle exists and row a ends at column a - 1, so a and b must differ; callers
// handle equal indices before calling.
double between(double** distmatrix, int a, int b) {
  return a > b ? distmatrix[a][b] : distmatrix[b][a];
}

}  // namespace

// Each pass alternates centroids and reassignment until the total stops falling or the partition
// returns to its snapshot. Over several passes ids keeps the best partition, and nfound counts how
// often it turned up, restarting at 1 when a better one replaces it.
void kcluster(int nclusters, int nrows, int ncols, double** data, int** mask, const double weight[],
              int transpose, int npass, char method, char metric, int ids[], double* error,
              int* nfound) {
  const int nitems = transpose ? ncols : nrows;
  const int ndims = transpose ? nrows : ncols;
  if (nclusters < 1 || nclusters > nitems) {
    *nfound = 0;
    return;
  }
  // Without random starts ids is the starting partition, and its values index counts, so each must
  // lie in 0 .. nclusters-1.
  if (npass == 0)
    for (int i = 0; i < nitems; i++)
      if (ids[i] < 0 || ids[i] >= nclusters) {
        *nfound = 0;
        return;
      }

  std::vector<int> counts(nclusters);
  std::vector<int> own(npass > 1 ? nitems : 0);
  // A single run works directly in ids; several passes need their own array so that ids can hold
  // the best result so far.
  int* working = npass > 1 ? own.data() : ids;
  std::vector<int> renumbering(nclusters);
  std::vector<int> saved(nitems);
  std::vector<double> scratch(nitems);
  // Centroids oriented like the data: nclusters rows of ndims, or ndims rows of nclusters.
  const int crows = transpose ? ndims : nclusters;
  const int ccols = transpose ? nclusters : ndims;
  std::vector<std::vector<double>> cvalues(crows, std::vector<double>(ccols));
  std::vector<std::vector<int>> cpresent(crows, std::vector<int>(ccols));
  std::vector<double*> cdata(crows);
  std::vector<int*> cmask(crows);
  for (int r = 0; r < crows; r++) {
    cdata[r] = cvalues[r].data();
    cmask[r] = cpresent[r].data();
  }
  const Measure distance = setmetric(metric);

  *error = DBL_MAX;
  *nfound = 1;
  const int passes = npass > 1 ? npass : 1;
  for (int pass = 0; pass < passes; pass++) {
    if (npass != 0) randomassign(nclusters, nitems, working);
    for (int j = 0; j < nclusters; j++) counts[j] = 0;
    for (int i = 0; i < nitems; i++) counts[working[i]]++;

    Snapshot snapshot;
    int t = 0;
    double previous = DBL_MAX;
    double total;
    for (;;) {
      if (snapshot.due(t)) {
        for (int i = 0; i < nitems; i++) saved[i] = working[i];
        snapshot.advance();
      }
      if (method == 'm')
        getclustermedians(nclusters, nrows, ncols, data, mask, working, cdata.data(), cmask.data(),
                          transpose, scratch.data());
      else
        getclustermeans(nclusters, nrows, ncols, data, mask, working, cdata.data(), cmask.data(),
                        transpose);

      total = 0.0;
      for (int i = 0; i < nitems; i++) {
        const int c = working[i];
        // Moving the only member would empty the cluster, so it stays put and adds nothing to the
        // total.
        if (counts[c] == 1) continue;
        double best =
            distance(ndims, data, cdata.data(), mask, cmask.data(), weight, i, c, transpose);
        for (int j = 0; j < nclusters; j++) {
          if (j == c) continue;
          const double d =
              distance(ndims, data, cdata.data(), mask, cmask.data(), weight, i, j, transpose);
          if (d < best) {
            // The item moves at every improvement, so the count to lower is that of its current
            // cluster, not of c. Going from 0 to 1 and then to 2 lowers counts[0], raises and
            // lowers counts[1], and raises counts[2].
            counts[working[i]]--;
            working[i] = j;
            counts[j]++;
            best = d;
          }
        }
        total += best;
      }

      // An equal total also stops the pass. If the total is NaN this test is false, and only the
      // snapshot comparison can end the loop.
      if (total >= previous) break;
      bool repeated = true;
      for (int i = 0; i < nitems; i++)
        if (working[i] != saved[i]) {
          repeated = false;
          break;
        }
      if (repeated) break;
      t++;
      previous = total;
    }

    if (npass <= 1) {
      *error = total;
    } else if (pass == 0) {
      for (int i = 0; i < nitems; i++) ids[i] = working[i];
      *error = total;
      *nfound = 1;
    } else {
      // Cluster numbers are arbitrary between passes, so partitions are compared through a mapping
      // from the numbers in ids to those in working. For ids 0 0 1 and working 1 1 0 the mapping
      // is 0 to 1 and 1 to 0, and the two count as the same.
      for (int j = 0; j < nclusters; j++) renumbering[j] = -1;
      bool same = true;
      for (int i = 0; i < nitems; i++) {
        const int b = ids[i];
        const int w = working[i];
        if (renumbering[b] == -1) {
          renumbering[b] = w;
        } else if (renumbering[b] != w) {
          same = false;
          break;
        }
      }
      if (same) {
        (*nfound)++;
      } else if (total < *error) {
        for (int i = 0; i < nitems; i++) ids[i] = working[i];
        *error = total;
        *nfound = 1;
      }
    }
  }
}

// For each item, sums the distances to the other members of its cluster; the smallest sum gives
// the medoid, and the lower index wins ties. With distances 0-1 = 1, 0-2 = 4 and 1-2 = 2, item 0
// costs 5, item 1 costs 3, and item 2 is dropped at 4.
void getclustermedoids(int nclusters, int nitems, double** distmatrix, const int ids[],
                       int medoids[], double costs[]) {
  for (int j = 0; j < nclusters; j++) costs[j] = DBL_MAX;
  std::vector<bool> chosen(nclusters, false);
  for (int i = 0; i < nitems; i++) {
    const int c = ids[i];
    double sum = 0.0;
    for (int k = 0; k < nitems; k++) {
      if (k == i || ids[k] != c) continue;
      sum += between(distmatrix, i, k);
      // With non-negative distances a partial sum can only grow, so this item can no longer win.
      if (sum > costs[c]) break;
    }
    if (sum < costs[c]) {
      costs[c] = sum;
      medoids[c] = i;
      chosen[c] = true;
    }
  }
  // A cluster whose sums never compared below the start value still needs a medoid that the
  // reassignment can read: its first member.
  for (int i = nitems - 1; i >= 0; i--)
    if (!chosen[ids[i]]) medoids[ids[i]] = i;
}

void kmedoids(int nclusters, int nitems, double** distmatrix, int npass, int ids[], double* error,
              int* nfound) {
  if (nclusters < 1 || nitems < nclusters) {
    *nfound = 0;
    return;
  }
  if (npass == 0) {
    // An empty cluster is refused because getclustermedoids sets a medoid only for clusters that
    // have members.
    std::vector<int> members(nclusters, 0);
    for (int i = 0; i < nitems; i++) {
      if (ids[i] < 0 || ids[i] >= nclusters) {
        *nfound = 0;
        return;
      }
      members[ids[i]]++;
    }
    for (int j = 0; j < nclusters; j++)
      if (members[j] == 0) {
        *nfound = 0;
        return;
      }
  }
  *nfound = -1;
  std::vector<int> saved(nitems);
  std::vector<int> medoids(nclusters);
  std::vector<double> costs(nclusters);
  std::vector<int> own(npass > 1 ? nitems : 0);
  int* working = npass > 1 ? own.data() : ids;

  *error = DBL_MAX;
  const int passes = npass > 1 ? npass : 1;
  for (int pass = 0; pass < passes; pass++) {
    if (npass != 0) randomassign(nclusters, nitems, working);
    double previous = DBL_MAX;
    int t = 0;
    Snapshot snapshot;
    double total;
    for (;;) {
      if (snapshot.due(t)) {
        for (int i = 0; i < nitems; i++) saved[i] = working[i];
        snapshot.advance();
      }
      getclustermedoids(nclusters, nitems, distmatrix, working, medoids.data(), costs.data());
      total = 0.0;
      for (int i = 0; i < nitems; i++) {
        double best = DBL_MAX;
        for (int j = 0; j < nclusters; j++) {
          // A medoid stays in its own cluster, which keeps that cluster occupied and avoids asking
          // for the distance of an item to itself.
          if (i == medoids[j]) {
            working[i] = j;
            best = 0;
            break;
          }
          const double d = between(distmatrix, i, medoids[j]);
          if (d < best) {
            working[i] = j;
            best = d;
          }
        }
        total += best;
      }
      if (total >= previous) break;
      bool repeated = true;
      for (int i = 0; i < nitems; i++)
        if (working[i] != saved[i]) {
          repeated = false;
          break;
        }
      if (repeated) break;
      t++;
      previous = total;
    }

    // The first pass is the best so far whatever its total: with NaN or infinite distances its
    // total need not fall below the largest finite double, and a finished call has a solution.
    if (pass == 0 || total < *error) {
      *nfound = 1;
      *error = total;
      // The result names each item's cluster by the medoid's item index: with medoids 4 and 1,
      // cluster 0 becomes 4. When working is ids itself this is still sound, as each entry is read
      // before it is overwritten.
      for (int i = 0; i < nitems; i++) ids[i] = medoids[working[i]];
    } else {
      // Medoid indices do not depend on cluster numbering, so a direct comparison is enough here.
      bool same = true;
      for (int i = 0; i < nitems; i++)
        if (ids[i] != medoids[working[i]]) {
          same = false;
          break;
        }
      if (same) (*nfound)++;
    }
  }
}

}  // namespace reference
