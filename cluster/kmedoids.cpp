// k-medoids (kmedoids, getclustermedoids): the alternation of medoids and nearest-medoid moves on a
// distance matrix, restarted from random partitions, keeping the solution of least total distance.
// A medoid always stays in its own cluster, so no cluster becomes empty; solutions are compared in
// item numbers (each item named by its medoid), so renumbered clusters compare equal.
//
// The medoids come from every member's full summation (its sum and highest running sum), computed
// on the threads independently of one another, and a decision taken on the calling thread item by
// item in increasing order; the decision equals the early-stopping scan's (see decide).
#include <cmath>
#include <cstring>

#include "internal.h"
#include "lanes.h"
#include "targetclones.h"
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

// Members summed at once: kQuads vectors of lanes, so that one pass over the rows above serves
// them all.
constexpr int kQuads = 4, kBlock = kQuads * lanes;

// The working memory of the medoids of nitems items in nclusters clusters: every item's full sum
// and highest running sum, and the member lists. Cluster c's members, in increasing item order,
// are members[start[c]] .. members[start[c + 1] - 1]; they are summed kBlock at a time, as the
// blocks blockstart[c] .. blockstart[c + 1] - 1 of consecutive members.
class Medoidwork {
 public:
  Medoidwork(int nclusters, int nitems)
      : nitems_(nitems), nclusters_(nclusters), sums_(2 * static_cast<std::size_t>(nitems)),
        lists_(static_cast<std::size_t>(nitems) + 2 * (static_cast<std::size_t>(nclusters) + 1)) {}
  explicit operator bool() const { return sums_ && lists_; }
  double* sums() const { return sums_.get(); }
  double* highest() const { return sums_.get() + nitems_; }
  int* members() const { return lists_.get(); }
  int* start() const { return lists_.get() + nitems_; }
  int* blockstart() const { return start() + nclusters_ + 1; }

 private:
  int nitems_, nclusters_;
  Scratch<double> sums_;
  Scratch<int> lists_;
};

// Fills the member lists of the partition ids (numbers in 0 .. nclusters-1) by counting; returns
// the number of terms of all full summations (the sum of the squared cluster sizes).
double listmembers(int nclusters, int nitems, const int ids[], const Medoidwork& w) {
  int* const start = w.start();
  int* const blockstart = w.blockstart();
  int* const members = w.members();
  for (int c = 0; c <= nclusters; c++) start[c] = 0;
  for (int i = 0; i < nitems; i++) start[ids[i] + 1]++;
  double terms = 0;
  blockstart[0] = 0;
  for (int c = 0; c < nclusters; c++) {
    const int size = start[c + 1];
    terms += static_cast<double>(size) * size;
    blockstart[c + 1] = blockstart[c] + (size + kBlock - 1) / kBlock;
    start[c + 1] += start[c];
  }
  // start[c + 1] is now the end of cluster c's list. Placed from the last item down, every list
  // fills from its end, and start[c + 1] ends at the list's beginning.
  for (int i = nitems - 1; i >= 0; i--) members[--start[ids[i] + 1]] = i;
  for (int c = 0; c < nclusters; c++) start[c] = start[c + 1];
  start[nclusters] = nitems;
  return terms;
}

// The full summations of the members all[first] .. all[first + count - 1] (count 1 .. kBlock) of a
// cluster whose members are all[0] .. all[size - 1]: sums[i] is i's summed distance to the other
// members, added in increasing member order, and highest[i] the largest of its running sums (-inf
// when there are none; a NaN never counts as larger). One lane per member; a missing lane repeats
// the last member and is not stored. Every lane adds the terms of its own member alone, in the
// order of the plain loop, so the bits do not depend on the lanes: first the members below the
// block (from the lanes' rows), then the block's own other members, then the members above it
// (from their rows).
CLUSTER_TARGET_CLONES void sumblock(double** distmatrix, const int all[], int size, int first,
                                    int count, double sums[], double highest[]) {
  int item[kBlock];
  const double* row[kBlock];
  for (int j = 0; j < kBlock; j++) {
    item[j] = all[first + (j < count ? j : count - 1)];
    // Only the rows of members with a member below them are read (never row 0).
    row[j] = first > 0 ? distmatrix[item[j]] : nullptr;
  }
  quad s[kQuads], h[kQuads];
  for (int x = 0; x < kQuads; x++) {
    s[x] = quad{0.0, 0.0, 0.0, 0.0};
    h[x] = quad{-INFINITY, -INFINITY, -INFINITY, -INFINITY};
  }
  for (int q = 0; q < first; q++) {
    const int m = all[q];
#pragma GCC unroll 4
    for (int x = 0; x < kQuads; x++) {
      const double* const* r = row + lanes * x;
      const quad term = {r[0][m], r[1][m], r[2][m], r[3][m]};
      s[x] += term;
      h[x] = s[x] > h[x] ? s[x] : h[x];
    }
  }
  double lanesum[kBlock], lanehigh[kBlock];
  for (int x = 0; x < kQuads; x++) {
    storequad(lanesum + lanes * x, s[x]);
    storequad(lanehigh + lanes * x, h[x]);
  }
  for (int j = 0; j < count; j++)
    for (int q = 0; q < count; q++) {
      if (q == j) continue;
      lanesum[j] += between(distmatrix, item[j], item[q]);
      if (lanesum[j] > lanehigh[j]) lanehigh[j] = lanesum[j];
    }
  for (int x = 0; x < kQuads; x++) {
    loadquad(s[x], lanesum + lanes * x);
    loadquad(h[x], lanehigh + lanes * x);
  }
  for (int q = first + count; q < size; q++) {
    if (q + 8 < size) {
      const double* ahead = distmatrix[all[q + 8]];
      __builtin_prefetch(ahead + item[0]);
      __builtin_prefetch(ahead + item[kBlock - 1]);
    }
    const double* above = distmatrix[all[q]];
#pragma GCC unroll 4
    for (int x = 0; x < kQuads; x++) {
      const int* c = item + lanes * x;
      const quad term = {above[c[0]], above[c[1]], above[c[2]], above[c[3]]};
      s[x] += term;
      h[x] = s[x] > h[x] ? s[x] : h[x];
    }
  }
  for (int x = 0; x < kQuads; x++) {
    storequad(lanesum + lanes * x, s[x]);
    storequad(lanehigh + lanes * x, h[x]);
  }
  for (int j = 0; j < count; j++) {
    sums[item[j]] = lanesum[j];
    highest[item[j]] = lanehigh[j];
  }
}

// Whether item i, whose full summation gave sum and highest, becomes the medoid of a cluster
// whose best sum is cost at i's turn. The scan of the definition stops i's summation at the first
// running sum above cost, and then i is not chosen; otherwise it chooses i when the sum, the same
// additions in the same order, is below cost. A running sum above cost exists exactly when the
// highest one is above it (NaN running sums are above nothing and never the highest), so this is
// the scan's decision whatever cost is. The full sums depend on the partition alone, not on
// earlier decisions, which is why they can all be computed first and on any thread.
inline bool decide(double sum, double highest, double cost) {
  return !(highest > cost) && sum < cost;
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

// Every cost at the largest double, and every cluster with members starting from its first
// member, so that a cluster none of whose sums falls below the largest double (NaN or infinite
// distances) still has a member as its medoid; any sum below it replaces this start.
void startmedoids(int nclusters, int nitems, const int ids[], int medoids[], double costs[]) {
  for (int j = 0; j < nclusters; j++) costs[j] = kNoValue;
  for (int i = nitems - 1; i >= 0; i--) medoids[ids[i]] = i;
}

// getclustermedoids without its checks, for a partition whose numbers all lie in 0 .. nclusters-1
// and whose members w lists (terms as listmembers returned): the full summations on the team
// when they are worth its threads, then the decisions in item order.
void medoidsof(common::Team& team, double terms, int nclusters, int nitems, double** distmatrix,
               const int ids[], int medoids[], double costs[], const Medoidwork& w) {
  startmedoids(nclusters, nitems, ids, medoids, costs);
  const int* const start = w.start();
  const int* const blockstart = w.blockstart();
  const int* const members = w.members();
  double* const sums = w.sums();
  double* const highest = w.highest();
  const auto sumblocks = [&](std::size_t begin, std::size_t end) {
    // The cluster of block begin: the last one whose blocks start at or before it.
    int low = 0, high = nclusters - 1;
    while (low < high) {
      const int mid = (low + high + 1) / 2;
      if (blockstart[mid] <= static_cast<int>(begin))
        low = mid;
      else
        high = mid - 1;
    }
    for (int b = static_cast<int>(begin), c = low; b < static_cast<int>(end); b++) {
      while (blockstart[c + 1] <= b) c++;
      const int size = start[c + 1] - start[c], first = (b - blockstart[c]) * kBlock;
      sumblock(distmatrix, members + start[c], size, first,
               size - first < kBlock ? size - first : kBlock, sums, highest);
    }
  };
  const int nblocks = blockstart[nclusters];
  const int useful = threadsforwork(terms);
  const int nthreads = useful < team.size() ? useful : team.size();
  if (nthreads > 1)
    team.run(nblocks, nblocks / (8 * nthreads) + 1, sumblocks);
  else
    sumblocks(0, nblocks);
  for (int i = 0; i < nitems; i++) {
    const int c = ids[i];
    if (decide(sums[i], highest[i], costs[c])) {
      costs[c] = sums[i];
      medoids[c] = i;
    }
  }
}

// The medoids by the scan of the definition, on the calling thread and without memory of its own:
// for getclustermedoids when the memory of the full summations cannot be had.
void scanmedoids(int nclusters, int nitems, double** distmatrix, const int ids[], int medoids[],
                 double costs[]) {
  startmedoids(nclusters, nitems, ids, medoids, costs);
  for (int i = 0; i < nitems; i++) {
    const int c = ids[i];
    double sum = 0.0;
    bool stopped = false;
    for (int k = 0; k < nitems && !stopped; k++) {
      if (k == i || ids[k] != c) continue;
      sum += between(distmatrix, i, k);
      stopped = sum > costs[c];
    }
    if (!stopped && sum < costs[c]) {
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
  using namespace cluster;
  if (nclusters < 0 || nitems < 0) return;
  for (int i = 0; i < nitems; i++)
    if (ids[i] < 0 || ids[i] >= nclusters) return;
  const Medoidwork w(nclusters, nitems);
  if (!w) {
    scanmedoids(nclusters, nitems, distmatrix, ids, medoids, costs);
    return;
  }
  const double terms = listmembers(nclusters, nitems, ids, w);
  common::Team team(threadsforwork(terms));
  medoidsof(team, terms, nclusters, nitems, distmatrix, ids, medoids, costs, w);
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
  const Medoidwork sums(nclusters, nitems);
  if (!sums) return;
  // Threads for the summations of a random partition (about nitems^2 / nclusters terms) and the
  // nearest medoids (nitems * nclusters reads).
  const double n = nitems;
  common::Team team(threadsforwork(n * n / nclusters + n * nclusters));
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
      medoidsof(team, listmembers(nclusters, nitems, work, sums), nclusters, nitems, distmatrix,
                work, medoids.get(), costs.get(), sums);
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
