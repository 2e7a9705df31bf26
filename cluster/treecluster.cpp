// treecluster: hierarchical clustering by pairwise linkage on a working distance matrix ('m' maximum,
// 'a' average, 'c' centroid), and the dispatch over the four methods ('s' lives in singlelinkage.cpp).
// Invariant of the join loop: row r of the working matrix caches the smallest of its non-NaN entries
// (columns 0 .. r-1) and the lowest column holding it, so the closest pair costs one pass over the
// rows and is exactly the pair that a row-major scan of the whole triangle yields.
//
// Threads: the whole loop is one job of a team whose participants go through the joins together,
// two barrier steps per join. Inside a join every entry of the matrix and every row's cache has one
// writer, and each is computed by the operations that one thread would use; the closest pair is the
// first smallest cached minimum, found piece by piece over consecutive rows and combined in order,
// which is the pair of one scan. So the tree has the same bits at every thread count. The active
// size shrinks with every join: below a few hundred rows per participant the threads cost more
// than they give, and the calling thread finishes alone.
#include <cmath>
#include <cstring>

#include "internal.h"
#include "lanes.h"
#include "lockstep.h"
#include "parallel.h"
#include "targetclones.h"

namespace cluster {
namespace {

using common::Lockstep;
using common::Share;
using common::share;

// The active rows that pay for one participant of a join: its share of a join's column pass and
// scans then outweighs the two barrier steps. ThreadSanitizer's tests need threads on small inputs.
#ifdef __SANITIZE_THREAD__
constexpr int kRowsPerParticipant = 12;
#else
constexpr int kRowsPerParticipant = 128;
#endif

// The first smallest non-NaN value of a stretch of values and its index; index -1 (value NaN) when
// every value is NaN or the stretch is empty.
struct Minimum {
  double value;
  int at;
};

// The minimum of values[lo .. hi-1].
Minimum smallest(const double* values, int lo, int hi) {
  int j = lo;
  while (j < hi && std::isnan(values[j])) ++j;
  if (j == hi) return {NAN, -1};
  Minimum m{values[j], j};
  for (++j; j < hi; ++j)
    if (values[j] < m.value) m = {values[j], j};
  return m;
}

// Folds the minimum of a later stretch into that of the stretches before it. Of equal values the
// earlier stays, so folding the pieces of a stretch in order gives the minimum of the whole.
inline void fold(Minimum& m, const Minimum& later) {
  if (later.at >= 0 && (m.at < 0 || later.value < m.value)) m = later;
}

// The cached minimum of every row of the working matrix. column[r] is -1 (value[r] NaN) when every
// entry of row r is NaN. Row 0 has no entries and no cache.
struct RowMinima {
  double* value;
  int* column;
  void set(int r, const Minimum& m) const {
    value[r] = m.value;
    column[r] = m.at;
  }
};

// Rescans row r in full.
void scanrow(double** distmatrix, const RowMinima& minima, int r) {
  minima.set(r, smallest(distmatrix[r], 0, r));
}

// Keeps row r's cache exact after its entry in column c became v: only a change upwards (or to
// NaN) of the entry that held the minimum makes the row be rescanned. The cache then depends only
// on the row's entries, not on the order in which they changed.
inline void keepminimum(double** distmatrix, const RowMinima& minima, int r, int c, double v) {
  const double m = minima.value[r];
  const int column = minima.column[r];
  if (v < m || (v == m && c < column) || (std::isnan(m) && !std::isnan(v))) {
    minima.value[r] = v;
    minima.column[r] = c;
  } else if (column == c && !(v == m)) {
    scanrow(distmatrix, minima, r);
  }
}

// ---- linkage rules ---------------------------------------------------------------------------
// A rule knows how the joined cluster's distances arise and what it keeps per active position.
// start(is, js, t) gives participant t's view of the join of positions is > js in progress, with
//   row(d, lo, hi): the new D(js, q) written to d[js][q], q = lo .. hi-1 < js;
//   column(d, lo, hi, out): the new D(js, p) in out[p - lo] for p = lo .. hi-1 > js, a stretch
//   without is; p = n-1 is the cluster that is about to move to is.
// Both read the matrix and the clusters as they stood before the join. commit(is, js, n, t) then
// updates what the rule keeps per position: the joined cluster at js, the one at n-1 moved to is;
// participant 0 calls it, once every participant's part of the join is done.

// 'm' and 'a': the new distance follows from D(is, p) and D(js, p), combined by f.
template <class F>
struct Pairwise {
  int is, js;
  F f;
  void row(double** d, int lo, int hi) const {
    const double* rowis = d[is];
    double* rowjs = d[js];
    for (int q = lo; q < hi; ++q) rowjs[q] = f(rowis[q], rowjs[q]);
  }
  void column(double** d, int lo, int hi, double out[]) const {
    if (lo < is) {
      const double* rowis = d[is];
      for (int p = lo; p < hi; ++p) out[p - lo] = f(rowis[p], d[p][js]);
    } else {
      for (int p = lo; p < hi; ++p) out[p - lo] = f(d[p][is], d[p][js]);
    }
  }
};

struct Larger {
  double operator()(double dis, double djs) const { return dis > djs ? dis : djs; }
};

struct Maximum {
  static constexpr bool js_left = false;
  Pairwise<Larger> start(int is, int js, int) const { return {is, js, {}}; }
  void commit(int, int, int) const {}
};

// The mean weighted by the sizes a at is and b at js: the weighted sum first, then the division.
struct WeightedMean {
  double a, b;
  double operator()(double dis, double djs) const { return (a * dis + b * djs) / (a + b); }
};

// The size of every active cluster weighs its distances.
struct Average {
  static constexpr bool js_left = false;
  int* size;
  Pairwise<WeightedMean> start(int is, int js, int) const {
    return {is, js, {static_cast<double>(size[is]), static_cast<double>(size[js])}};
  }
  void commit(int is, int js, int n) const {
    size[js] += size[is];
    if (is < n - 1) size[is] = size[n - 1];
  }
};

// The centroids of the active clusters, dimension by dimension: entry p of row k of cdata is
// dimension k of the mean centroid of the cluster at position p, and entry p of row k of ccount
// counts the members that have a value there (0: none, the value is then 0). This is the data
// layout of transposed items, so the measure reads it with the transpose flag set, and the values
// of one dimension lie together for the loops across clusters.
struct Centroids {
  int ndims;
  double** cdata;
  int** ccount;
};

// The centroid of a join in progress, one per participant, in the same layout with one column:
// rows[k] points at value[k], countrows[k] at count[k].
struct Joined {
  double* value;
  int* count;
  double** rows;
  int** countrows;
};

// out[p - lo] = the measure between the joined centroid (first) and the centroid at p (second),
// p = lo .. hi-1.
struct MeasuredCentroids {
  const Centroids& c;
  const double* weight;
  DistanceMeasure measure;
  void operator()(const Joined& x, int lo, int hi, double out[]) const {
    for (int p = lo; p < hi; ++p)
      out[p - lo] = measure(c.ndims, x.rows, c.cdata, x.countrows, c.ccount, weight, 0, p, 1);
  }
};

// out[p - lo] = the distance between the centroid x (one value per dimension) and that at p, p =
// lo .. hi-1, under euclid (Sum::squared) or cityblock (Sum::absolute) when every count is above 0
// and every weight is 1, vectorised across clusters with the measure's bits: each sum still runs
// over the dimensions in order, 1 * t * t is t * t, 1 * |t| is |t|, and the summed weight is ndims.
template <Sum kind>
CLUSTER_TARGET_CLONES void unitdistances(double* const* cdata, int ndims, const double* x, int lo,
                                         int hi, double out[]) {
  // Sixteen clusters at a time: their sums stay in registers across the dimensions.
  constexpr int groups = 4, block = groups * lanes;
  int start = lo;
  for (; start + block <= hi; start += block) {
    quad sum[groups] = {};
    for (int k = 0; k < ndims; ++k) {
      const double* values = cdata[k] + start;
      for (int g = 0; g < groups; ++g) {
        quad y;
        std::memcpy(&y, values + g * lanes, sizeof y);
        accumulate<kind>(sum[g], x[k], y);
      }
    }
    double sums[block];
    std::memcpy(sums, sum, sizeof sums);
    for (int j = 0; j < block; ++j) out[start - lo + j] = sums[j] / ndims;
  }
  for (int p = start; p < hi; ++p) {
    double sum = 0.0;
    for (int k = 0; k < ndims; ++k) sum += term<kind>(x[k], cdata[k][p]);
    out[p - lo] = sum / ndims;
  }
}

template <Sum kind>
struct UnitCentroids {
  const Centroids& c;
  void operator()(const Joined& x, int lo, int hi, double out[]) const {
    unitdistances<kind>(c.cdata, c.ndims, x.value, lo, hi, out);
  }
};

// After a join the joined cluster's centroid is the mean over all its members, and its distances
// are the measure between centroids, which distances() gives. Every participant computes the
// joined centroid on its own (the same operations, so the same bits); the shared centroids change
// only in commit, when nobody reads them.
template <class Distances>
struct Centroid {
  static constexpr bool js_left = true;
  const Centroids& c;
  Distances distances;
  const Joined* joined;  // one per participant

  struct Join {
    const Distances& distances;
    const Joined& x;
    int js;
    void row(double** d, int lo, int hi) const { distances(x, lo, hi, d[js] + lo); }
    void column(double**, int lo, int hi, double out[]) const { distances(x, lo, hi, out); }
  };

  Join start(int is, int js, int t) const {
    const Joined& x = joined[t];
    for (int k = 0; k < c.ndims; ++k) {
      const double* v = c.cdata[k];
      const int* count = c.ccount[k];
      double sum = 0.0;
      if (count[js]) sum += count[js] * v[js];
      if (count[is]) sum += count[is] * v[is];
      x.count[k] = count[js] + count[is];
      x.value[k] = x.count[k] ? sum / x.count[k] : 0.0;
    }
    return {distances, x, js};
  }
  void commit(int is, int js, int n) const {
    const Joined& x = joined[0];  // participant 0 commits
    for (int k = 0; k < c.ndims; ++k) {
      double* v = c.cdata[k];
      int* count = c.ccount[k];
      v[js] = x.value[k];
      count[js] = x.count[k];
      if (is < n - 1) {
        v[is] = v[n - 1];
        count[is] = count[n - 1];
      }
    }
  }
};

// ---- the join loop ---------------------------------------------------------------------------

// What a participant found in its share of one join, for the others to read after the next step;
// padded so that two participants' findings share at most one cache line.
struct Findings {
  Minimum pair;    // the smallest cached minimum of its rows: at is the row
  Minimum joined;  // its piece of the joined cluster's new row (columns of its share of 0 .. js-1)
  Minimum moved;   // its piece of the moved cluster's row (columns of its share of 0 .. is-1)
  char padding[16];
};

// Participants that pay for a join among n active positions, of size on the team.
int participants(int n, int size) {
  const int useful = n / kRowsPerParticipant;
  return useful < 1 ? 1 : useful < size ? useful : size;
}

// The state that the participants of the loop share. d is a row array of the loop's own: the
// cluster at n-1 moves to is by taking row n-1's storage, whose first is entries are its
// distances to positions 0 .. is-1 (the caller's array of rows is never changed).
template <class Rule>
struct JoinLoop {
  int nitems;
  double** d;
  RowMinima minima;
  int* clusterid;
  TreeNode* tree;
  double* column;  // the new column js, one entry per row
  Findings* findings;
  Rule& rule;
  Lockstep lockstep;

  // The closest pair after the participants' findings, n active: the first smallest cached
  // minimum, or entry (1, 0) when that is NaN, as a row-major scan of the triangle that takes only
  // a strictly smaller entry would leave it.
  void closestpair(int parts, int* is, int* js) const {
    *is = 1;
    *js = 0;
    if (std::isnan(minima.value[1])) return;
    Minimum best = findings[0].pair;
    for (int t = 1; t < parts; ++t) fold(best, findings[t].pair);
    *is = best.at;
    *js = minima.column[*is];
  }

  // Participant t's part of the join of is > js among n, of parts participants: the joined
  // cluster's row and column, the move of n-1 into is, the caches of the rows it writes to.
  void join(int t, int parts, int is, int js, int n) {
    const auto rule_join = rule.start(is, js, t);
    Findings& mine = findings[t];
    const Share row = share(0, js, t, parts);
    rule_join.row(d, row.begin, row.end);
    mine.joined = smallest(d[js], row.begin, row.end);

    // Rows between js and n-1 but is: column js, and column is beyond is from row n-1.
    const Share rows = share(js + 1, n - 1, t, parts);
    const int below = rows.end < is ? rows.end : is;
    const int above = rows.begin > is + 1 ? rows.begin : is + 1;
    if (rows.begin < below) rule_join.column(d, rows.begin, below, column + rows.begin);
    if (above < rows.end) rule_join.column(d, above, rows.end, column + above);
    // Writes first and caches in a pass of their own: the writes then run without branches, so
    // many rows' cache lines are fetched at once.
    for (int p = rows.begin; p < below; ++p) d[p][js] = column[p];
    for (int p = above; p < rows.end; ++p) d[p][js] = column[p];
    for (int p = rows.begin; p < below; ++p) keepminimum(d, minima, p, js, column[p]);
    for (int p = above; p < rows.end; ++p) keepminimum(d, minima, p, js, column[p]);
    if (above < rows.end) {
      const double* last = d[n - 1];
      for (int p = above; p < rows.end; ++p) d[p][is] = last[p];
      for (int p = above; p < rows.end; ++p) keepminimum(d, minima, p, is, last[p]);
    }

    // The moved cluster's row: row n-1's first is entries, with its new distance to js.
    mine.moved = {NAN, -1};
    if (is < n - 1) {
      const Share moved = share(0, is, t, parts);
      double* last = d[n - 1];
      if (moved.begin <= js && js < moved.end) {
        double v;
        rule_join.column(d, n - 1, n, &v);
        last[js] = v;
      }
      mine.moved = smallest(last, moved.begin, moved.end);
    }
  }

  // The rest of the join of is > js among n once every participant's part is done: one
  // participant (t == 0) moves the rule's state and row n-1 into is; the caches of rows js and is
  // are folded from the findings of the join's parts participants by whoever scans those rows now,
  // among the rows first .. last-1.
  void settle(int t, int parts, int is, int js, int n, int first, int last) {
    if (t == 0) {
      rule.commit(is, js, n);
      if (is < n - 1) d[is] = d[n - 1];
    }
    if (js > 0 && first <= js && js < last) {
      Minimum m = findings[0].joined;
      for (int u = 1; u < parts; ++u) fold(m, findings[u].joined);
      minima.set(js, m);
    }
    if (is < n - 1 && first <= is && is < last) {
      Minimum m = findings[0].moved;
      for (int u = 1; u < parts; ++u) fold(m, findings[u].moved);
      minima.set(is, m);
    }
  }

  // Everything that participant t of the team does: the caches of the initial rows, split by
  // their lengths, then every join, with the participants that the active size pays for.
  void run(int t) {
    const int size = lockstep.size();
    const Share initial = trianglerows(t, size);
    for (int r = initial.begin; r < initial.end; ++r) scanrow(d, minima, r);
    lockstep.wait();

    int is = 0, js = 0, previous = 0;  // the last join and its participants
    for (int n = nitems, k = 0; n > 1; --n, ++k) {
      const int parts = participants(n, size);
      if (t >= parts) {
        // The active size only shrinks: a participant left out stays out, and keeps step.
        if (parts == 1) return;  // the calling thread finishes alone
        lockstep.wait();
        lockstep.wait();
        continue;
      }
      const Share scan = share(1, n, t, parts);
      if (k > 0) settle(t, previous, is, js, n + 1, scan.begin, scan.end);
      findings[t].pair = smallest(minima.value, scan.begin, scan.end);
      if (parts > 1) lockstep.wait();

      closestpair(parts, &is, &js);
      if (t == 0) {
        tree[k].distance = d[is][js];
        tree[k].left = Rule::js_left ? clusterid[js] : clusterid[is];
        tree[k].right = Rule::js_left ? clusterid[is] : clusterid[js];
        clusterid[is] = clusterid[n - 1];
        clusterid[js] = -(k + 1);
      }
      join(t, parts, is, js, n);
      previous = parts;
      if (parts > 1) lockstep.wait();
    }
  }

  // Rows 1 .. nitems-1 in pieces of about equal area (row r holds r entries).
  Share trianglerows(int t, int size) const {
    const auto bound = [this, size](int u) {
      const int r = static_cast<int>(nitems * std::sqrt(static_cast<double>(u) / size));
      return u == size ? nitems : r < 1 ? 1 : r;
    };
    return {bound(t), bound(t + 1)};
  }
};

// nitems-1 joins on the working matrix d under rule, recorded in order, on the team's threads.
// Returns null when memory runs out.
template <class Rule>
TreeNode* joinloop(common::Team& team, int nitems, double** d, Rule& rule) {
  Scratch<double*> rows(nitems);
  Scratch<int> clusterid(nitems);
  Scratch<double> minvalue(nitems);
  Scratch<int> mincolumn(nitems);
  Scratch<TreeNode> tree(nitems - 1);
  Scratch<double> column(nitems);
  Scratch<Findings> findings(team.size());
  if (!rows || !clusterid || !minvalue || !mincolumn || !tree || !column || !findings)
    return nullptr;
  for (int p = 0; p < nitems; ++p) {
    rows[p] = d[p];
    clusterid[p] = p;
  }
  JoinLoop<Rule> loop{nitems,      rows.get(),     {minvalue.get(), mincolumn.get()},
                      clusterid.get(), tree.get(), column.get(),
                      findings.get(),  rule,       Lockstep(team.size())};
  team.run(static_cast<std::size_t>(team.size()), 1,
           [&loop](std::size_t t, std::size_t) { loop.run(static_cast<int>(t)); });
  return tree.take();
}

template <class Distances>
TreeNode* centroidjoinloop(common::Team& team, int nitems, double** d, const Centroids& c,
                           Distances distances, const Joined* joined) {
  Centroid<Distances> rule{c, distances, joined};
  return joinloop(team, nitems, d, rule);
}

TreeNode* centroidlinkage(common::Team& team, int nrows, int ncols, double** data, int** mask,
                          const double weight[], int transpose, char metric, double** d) {
  const int nitems = transpose ? ncols : nrows;
  const int ndims = transpose ? nrows : ncols;
  const std::size_t perjoin = static_cast<std::size_t>(team.size()) * ndims;
  Scratch<Joined> joined(team.size());
  Scratch<double> joinedvalue(perjoin);
  Scratch<int> joinedcount(perjoin);
  Scratch<double*> joinedrows(perjoin);
  Scratch<int*> joinedcountrows(perjoin);
  if (!joined || !joinedvalue || !joinedcount || !joinedrows || !joinedcountrows) return nullptr;
  for (int t = 0; t < team.size(); ++t) {
    const std::size_t at = static_cast<std::size_t>(t) * ndims;
    joined[t] = {joinedvalue.get() + at, joinedcount.get() + at, joinedrows.get() + at,
                 joinedcountrows.get() + at};
    for (int k = 0; k < ndims; ++k) {
      joined[t].rows[k] = joined[t].value + k;
      joined[t].countrows[k] = joined[t].count + k;
    }
  }
  Centroids c{ndims, nullptr, nullptr};
  if (!makedatamask(ndims, nitems, &c.cdata, &c.ccount)) return nullptr;
  bool counted = true;  // every count above 0
  for (int k = 0; k < ndims; ++k) {
    for (int i = 0; i < nitems; ++i) {
      c.ccount[k][i] = cell(mask, i, k, transpose);
      if (c.ccount[k][i]) c.cdata[k][i] = cell(data, i, k, transpose);
      counted = counted && c.ccount[k][i] > 0;
    }
  }
  const DistanceMeasure measure = setmetric(metric);
  const bool unit = counted && (measure == euclid || measure == cityblock) &&
                    unitcase(nrows, ncols, mask, weight, transpose);
  TreeNode* tree;
  if (unit && measure == euclid)
    tree = centroidjoinloop(team, nitems, d, c, UnitCentroids<Sum::squared>{c}, joined.get());
  else if (unit)
    tree = centroidjoinloop(team, nitems, d, c, UnitCentroids<Sum::absolute>{c}, joined.get());
  else
    tree = centroidjoinloop(team, nitems, d, c, MeasuredCentroids{c, weight, measure},
                            joined.get());
  freedatamask(ndims, c.cdata, c.ccount);
  return tree;
}

}  // namespace
}  // namespace cluster

TreeNode* treecluster(int nrows, int ncols, double** data, int** mask,
                      const double weight[], int transpose, char dist, char method,
                      double** distmatrix) {
  using namespace cluster;
  const int nitems = transpose ? ncols : nrows;
  if (nitems < 2) return nullptr;
  if (method == 's') return slink(nrows, ncols, data, mask, weight, transpose, dist, distmatrix);
  if (method != 'm' && method != 'a' && method != 'c') return nullptr;

  double** d = distmatrix;
  if (!d) {
    d = distancematrix(nrows, ncols, data, mask, weight, dist, transpose);
    if (!d) return nullptr;
  }
  TreeNode* tree = nullptr;
  {
    common::Team team(common::threadsfor(nitems, kRowsPerParticipant));
    if (method == 'm') {
      Maximum rule;
      tree = joinloop(team, nitems, d, rule);
    } else if (method == 'a') {
      Scratch<int> size(nitems);
      if (size) {
        for (int p = 0; p < nitems; ++p) size[p] = 1;
        Average rule{size.get()};
        tree = joinloop(team, nitems, d, rule);
      }
    } else {
      tree = centroidlinkage(team, nrows, ncols, data, mask, weight, transpose, dist, d);
    }
  }
  if (!distmatrix) freedistancematrix(d, nitems);
  return tree;
}
