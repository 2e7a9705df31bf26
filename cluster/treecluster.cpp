// treecluster: hierarchical clustering by pairwise linkage on a working distance matrix ('m' maximum,
// 'a' average, 'c' centroid), and the dispatch over the four methods ('s' lives in singlelinkage.cpp).
// Invariant of the join loop: row r of the working matrix caches the smallest of its non-NaN entries
// (columns 0 .. r-1) and the lowest column holding it, so the closest pair costs one pass over the
// rows and is exactly the pair that a row-major scan of the whole triangle yields.
//
// Threads: the whole loop is one job of a team whose participants go through the joins together,
// one barrier step per join ('c': two). Inside a join every matrix entry and every row's cache has
// one writer, and each is computed by the operations that one thread would use; the closest pair is
// the smallest cached minimum, of equal ones that of the lowest row, taken over the participants'
// pieces of rows, which is the pair of one scan. So the tree has the same bits at every thread
// count. The active size shrinks with every join, and so do the participants: below a few hundred
// rows per participant the threads cost more than they give, and the calling thread finishes alone.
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

// Threads for the loop: one participant of a join per kRowsPerParticipant active rows, its share
// of a join's column pass and scans then outweighing the barrier step, and none below
// kThreadedRows, where a join is too short to share. ThreadSanitizer's tests need threads on small
// inputs.
#ifdef __SANITIZE_THREAD__
constexpr int kRowsPerParticipant = 12, kThreadedRows = 24;
#else
constexpr int kRowsPerParticipant = 256, kThreadedRows = 1024;
#endif

// The first smallest non-NaN value of a stretch of values and its index; index -1 (value NaN) when
// every value is NaN or the stretch is empty.
struct Minimum {
  double value;
  int at;
};

// The minimum of values[lo .. hi-1] (none when lo >= hi).
Minimum smallest(const double* values, int lo, int hi) {
  int j = lo;
  while (j < hi && std::isnan(values[j])) ++j;
  if (j >= hi) return {NAN, -1};
  Minimum m{values[j], j};
  for (++j; j < hi; ++j)
    if (values[j] < m.value) m = {values[j], j};
  return m;
}

// Folds the minimum of another stretch into m: the smaller value, of equal ones that of the lower
// index, so the pieces of a stretch fold, in any order, into the minimum of the whole.
inline void fold(Minimum& m, const Minimum& other) {
  if (other.at >= 0 &&
      (m.at < 0 || other.value < m.value || (other.value == m.value && other.at < m.at)))
    m = other;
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
// start(is, js, n, t) gives participant t's view of the join of positions is > js among n, with
//   row(d, lo, hi): the new D(js, q) written to d[js][q], q = lo .. hi-1 < js;
//   column(d, lo, hi, out): the new D(js, p) in out[p - lo] for p = lo .. hi-1 > js, a stretch
//   without is; p = n-1 is the cluster that is about to move to is.
// Both read the matrix and the clusters as they stood before the join. The joined cluster then
// stands at js and the one at n-1 at is. A rule whose state is not shared keeps a copy per
// participant and moves it in start; a shared one (shared = true) moves it in commit(is, js, n),
// which participant 0 calls once every participant's part of the join is done.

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
  static constexpr bool js_left = false, shared = false;
  Pairwise<Larger> start(int is, int js, int, int) const { return {is, js, {}}; }
  void commit(int, int, int) const {}
};

// The mean weighted by the sizes a at is and b at js: the weighted sum first, then the division.
struct WeightedMean {
  double a, b;
  double operator()(double dis, double djs) const { return (a * dis + b * djs) / (a + b); }
};

// The size of every active cluster weighs its distances; participant t keeps its own sizes at
// size + t * nitems.
struct Average {
  static constexpr bool js_left = false, shared = false;
  int* size;
  int nitems;
  Pairwise<WeightedMean> start(int is, int js, int n, int t) const {
    int* own = size + static_cast<std::size_t>(t) * nitems;
    const WeightedMean mean{static_cast<double>(own[is]), static_cast<double>(own[js])};
    own[js] += own[is];
    if (is < n - 1) own[is] = own[n - 1];
    return {is, js, mean};
  }
  void commit(int, int, int) const {}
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
  static constexpr bool js_left = true, shared = true;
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

  Join start(int is, int js, int, int t) const {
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

// A candidate closest pair: the cached minimum of row is, in column js; is -1 when none.
struct Pair {
  double value;
  int is, js;
};

// Row r's minimum m as a candidate.
inline Pair candidate(int r, const Minimum& m) { return {m.value, m.at >= 0 ? r : -1, m.at}; }

// Folds another candidate into best: the smaller value, of equal ones that of the lower row.
inline void fold(Pair& best, const Pair& other) {
  if (other.is >= 0 &&
      (best.is < 0 || other.value < best.value || (other.value == best.value && other.is < best.is)))
    best = other;
}

// The best candidate among the cached minima of rows lo .. hi-1 but skip.
Pair nearest(const RowMinima& minima, int lo, int hi, int skip) {
  Pair best{NAN, -1, -1};
  const auto piece = [&](int from, int to) {
    const Minimum m = smallest(minima.value, from, to);
    if (m.at >= 0) fold(best, {m.value, m.at, minima.column[m.at]});
  };
  if (lo <= skip && skip < hi) {
    piece(lo, skip);
    piece(skip + 1, hi);
  } else {
    piece(lo, hi);
  }
  return best;
}

// What a participant found in its part of one join, for every participant to read after the
// step; padded so that two participants' findings share at most one cache line.
struct Findings {
  Pair pair;       // the best cached minimum of its rows, for the next join
  Minimum joined;  // its piece of the joined cluster's new row js
  Minimum moved;   // its pieces of the moved cluster's new row is
  bool nanfirst;   // row 1 is among its rows and its cached minimum is NaN
  char padding[15];
};

// Participants that pay for a join among n active positions, of size on the team.
int participants(int n, int size) {
  const int useful = n < kThreadedRows ? 1 : n / kRowsPerParticipant;
  return useful < size ? useful : size;
}

// The state that the participants of the loop share. findings holds two rows of one Findings per
// team member: a join writes one row while the participants still read the other, the last
// join's.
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

  // The rows of participant t of parts in the join of is > js among n: below, its share of the
  // rows 1 .. js-1, whose caches the join leaves alone; column, its share of the rows js+1 .. n-2
  // (all but is), whose entries in column js (and beyond is, in column is) it rewrites. Each row
  // but js, is and n-1 then has one participant that keeps and scans its cache.
  struct Rows {
    Share below, column;
    Rows(int t, int parts, int js, int n)
        : below(share(1, js, t, parts)), column(share(js + 1, n - 1, t, parts)) {}
    bool owns(int r, int is) const {
      return (below.begin <= r && r < below.end) ||
             (column.begin <= r && r < column.end && r != is);
    }
  };

  // Participant t's part of the join of is > js among n, of parts participants, writing its
  // findings to mine: the joined cluster's row (its share of the columns) and column (its rows'
  // entries) with the caches of those rows, and the move of the cluster at n-1 to is, where each
  // entry of row is is copied from row n-1 by the participant that read it for the rule.
  void join(int t, int parts, int is, int js, int n, const Rows& rows, Findings& mine) {
    const auto rule_join = rule.start(is, js, n, t);
    const bool moving = is < n - 1;
    double* rowis = d[is];
    const double* last = d[n - 1];

    const Share row = share(0, js, t, parts);
    rule_join.row(d, row.begin, row.end);
    mine.joined = smallest(d[js], row.begin, row.end);
    mine.moved = {NAN, -1};
    if (moving) {
      for (int q = row.begin; q < row.end; ++q) rowis[q] = last[q];
      fold(mine.moved, smallest(rowis, row.begin, row.end));
    }

    // The column pass: rows lo .. below-1 lie above js and below is, rows above .. hi-1 beyond is.
    const int lo = rows.column.begin, hi = rows.column.end;
    const int below = hi < is ? hi : is;
    const int above = lo > is + 1 ? lo : is + 1;
    if (lo < below) rule_join.column(d, lo, below, column + lo);
    if (above < hi) rule_join.column(d, above, hi, column + above);
    // Writes first and caches in a pass of their own: the writes then run without branches, so
    // many rows' cache lines are fetched at once.
    for (int p = lo; p < below; ++p) d[p][js] = column[p];
    for (int p = above; p < hi; ++p) d[p][js] = column[p];
    for (int p = lo; p < below; ++p) keepminimum(d, minima, p, js, column[p]);
    for (int p = above; p < hi; ++p) keepminimum(d, minima, p, js, column[p]);
    if (moving) {
      for (int p = lo; p < below; ++p) rowis[p] = last[p];
      fold(mine.moved, smallest(rowis, lo, below));
      for (int p = above; p < hi; ++p) d[p][is] = last[p];
      for (int p = above; p < hi; ++p) keepminimum(d, minima, p, is, last[p]);
      // The moved cluster's distance to the joined one, after participant 0 has read D(is, js).
      if (t == 0) {
        double v;
        rule_join.column(d, n - 1, n, &v);
        rowis[js] = v;
        fold(mine.moved, {v, std::isnan(v) ? -1 : js});
      }
    }
  }

  // What a participant hands on for the next join about its rows: the best of their caches, and
  // whether row 1 is among them with a NaN minimum.
  void report(const Share& rows, int skip, Findings& mine) const {
    fold(mine.pair, nearest(minima, rows.begin, rows.end, skip));
    if (rows.begin <= 1 && 1 < rows.end && skip != 1 && std::isnan(minima.value[1]))
      mine.nanfirst = true;
  }

  // Everything that participant t of the team does: the caches of the initial rows, split by
  // their lengths, then every join, with the participants that the active size pays for.
  void run(int t) {
    const int size = lockstep.size();
    const Share initial = trianglerows(t, size);
    for (int r = initial.begin; r < initial.end; ++r) scanrow(d, minima, r);
    lockstep.wait();
    int parts = participants(nitems, size);
    if (t < parts) {
      findings[t].pair = {NAN, -1, -1};
      findings[t].nanfirst = false;
      report(share(1, nitems, t, parts), -1, findings[t]);
    }
    lockstep.wait();

    // The last join: its pair, whether a cluster moved, its participants.
    int is = -1, js = -1, previous = parts;
    bool moved = false;
    for (int n = nitems, k = 0; n > 1; --n, ++k) {
      parts = participants(n, size);
      if (t >= parts) {
        // The active size only shrinks: a participant left out stays out, and keeps step.
        if (parts == 1) return;  // the calling thread finishes alone
        if (Rule::shared) lockstep.wait();
        lockstep.wait();
        continue;
      }
      const Findings* found = findings + (k % 2) * size;
      Findings& mine = findings[((k + 1) % 2) * size + t];

      // The closest pair: every participant folds the findings of the last join alike, rows js
      // and is of that join from its pieces. A row-major scan of the triangle that takes only a
      // strictly smaller entry keeps (1, 0) when that entry is NaN, and otherwise finds the first
      // smallest non-NaN entry.
      Pair best{NAN, -1, -1};
      bool nanfirst = false;
      for (int u = 0; u < previous; ++u) {
        fold(best, found[u].pair);
        nanfirst = nanfirst || found[u].nanfirst;
      }
      Minimum joined{NAN, -1}, moving{NAN, -1};
      if (js > 0) {
        for (int u = 0; u < previous; ++u) fold(joined, found[u].joined);
        fold(best, candidate(js, joined));
        nanfirst = nanfirst || (js == 1 && joined.at < 0);
      }
      if (moved) {
        for (int u = 0; u < previous; ++u) fold(moving, found[u].moved);
        fold(best, candidate(is, moving));
        nanfirst = nanfirst || (is == 1 && moving.at < 0);
      }
      const int lastis = is, lastjs = js;
      const bool lastmoved = moved;
      is = nanfirst ? 1 : best.is;
      js = nanfirst ? 0 : best.js;
      moved = is < n - 1;
      // The caches of the last join's rows js and is, kept by whoever owns those rows now.
      const Rows rows(t, parts, js, n);
      if (lastjs > 0 && rows.owns(lastjs, is)) minima.set(lastjs, joined);
      if (lastmoved && rows.owns(lastis, is)) minima.set(lastis, moving);

      if (t == 0) {
        // The entry itself, so that even a zero's sign is the matrix's.
        tree[k].distance = d[is][js];
        tree[k].left = Rule::js_left ? clusterid[js] : clusterid[is];
        tree[k].right = Rule::js_left ? clusterid[is] : clusterid[js];
        clusterid[is] = clusterid[n - 1];
        clusterid[js] = -(k + 1);
      }
      join(t, parts, is, js, n, rows, mine);
      if (Rule::shared) {
        if (parts > 1) lockstep.wait();
        if (t == 0) rule.commit(is, js, n);
      }
      mine.pair = {NAN, -1, -1};
      mine.nanfirst = false;
      report(rows.below, -1, mine);
      report(rows.column, is, mine);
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
  Scratch<int> clusterid(nitems);
  Scratch<double> minvalue(nitems);
  Scratch<int> mincolumn(nitems);
  Scratch<TreeNode> tree(nitems - 1);
  Scratch<double> column(nitems);
  Scratch<Findings> findings(2 * static_cast<std::size_t>(team.size()));
  if (!clusterid || !minvalue || !mincolumn || !tree || !column || !findings) return nullptr;
  for (int p = 0; p < nitems; ++p) clusterid[p] = p;
  JoinLoop<Rule> loop{nitems,      d,          {minvalue.get(), mincolumn.get()},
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
    common::Team team(participants(nitems, common::threadcount()));
    if (method == 'm') {
      Maximum rule;
      tree = joinloop(team, nitems, d, rule);
    } else if (method == 'a') {
      const std::size_t sizes = static_cast<std::size_t>(team.size()) * nitems;
      Scratch<int> size(sizes);
      if (size) {
        for (std::size_t p = 0; p < sizes; ++p) size[p] = 1;
        Average rule{size.get(), nitems};
        tree = joinloop(team, nitems, d, rule);
      }
    } else {
      tree = centroidlinkage(team, nrows, ncols, data, mask, weight, transpose, dist, d);
    }
  }
  if (!distmatrix) freedistancematrix(d, nitems);
  return tree;
}
