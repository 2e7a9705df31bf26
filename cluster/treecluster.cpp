// treecluster: hierarchical clustering by pairwise linkage on a working distance matrix ('m' maximum,
// 'a' average, 'c' centroid), and the dispatch over the four methods ('s' lives in singlelinkage.cpp).
// Invariant of the join loop: row r of the working matrix caches the smallest of its non-NaN entries
// (columns 0 .. r-1) and the lowest column holding it, so the closest pair costs one pass over the
// rows and is exactly the pair that a row-major scan of the whole triangle yields.
#include <cmath>
#include <cstring>

#include "internal.h"
#include "lanes.h"
#include "targetclones.h"

namespace cluster {
namespace {

// The cached minimum of every row of the working matrix. column[r] is -1 (value[r] NaN) when every
// entry of row r is NaN. Row 0 has no entries and no cache.
struct RowMinima {
  double* value;
  int* column;
};

// Rescans row r in full: the smallest non-NaN entry, lowest column first.
void scanrow(double** distmatrix, const RowMinima& minima, int r) {
  const double* row = distmatrix[r];
  int j = 0;
  while (j < r && std::isnan(row[j])) ++j;
  if (j == r) {
    minima.value[r] = NAN;
    minima.column[r] = -1;
    return;
  }
  double best = row[j];
  int column = j;
  for (++j; j < r; ++j) {
    if (row[j] < best) {
      best = row[j];
      column = j;
    }
  }
  minima.value[r] = best;
  minima.column[r] = column;
}

// Keeps row r's cache exact after its entry in column c became v: only a change upwards (or to
// NaN) of the entry that held the minimum makes the row be rescanned.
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

// Keeps the caches of rows lo .. hi-1 but skip after their entries in column c became v[lo ..
// hi-1]. Column passes write first and update the caches in a pass of their own: the writes then
// run without branches, so many rows' cache lines are fetched at once.
void keepcolumn(double** distmatrix, const RowMinima& minima, int c, int lo, int hi,
                const double v[], int skip) {
  for (int r = lo; r < hi; ++r)
    if (r != skip) keepminimum(distmatrix, minima, r, c, v[r]);
}

// The closest pair among the first n active positions, n >= 2: the smallest entry, of equal ones
// that in the lowest row and there in the lowest column; is > js. A row-major scan of the triangle
// that replaces its current pick only by a strictly smaller entry keeps entry (1, 0) when that is
// NaN and otherwise finds the first smallest non-NaN entry; one pass over the cached row minima
// gives the same pair. The entry itself is returned, so even a zero's sign is the matrix's.
double find_closest_pair(int n, double** distmatrix, const RowMinima& minima, int* is, int* js) {
  *is = 1;
  *js = 0;
  if (!std::isnan(minima.value[1])) {
    double best = minima.value[1];
    for (int r = 2; r < n; ++r) {
      if (minima.value[r] < best) {
        best = minima.value[r];
        *is = r;
      }
    }
    *js = minima.column[*is];
  }
  return distmatrix[*is][*js];
}

// ---- linkage rules ---------------------------------------------------------------------------
// Each rule knows how the joined cluster's distances arise and what it keeps per active position.
// join(is, js, n) rewrites the working matrix for the join of positions is > js among n: the joined
// cluster takes position js and the cluster at n-1 moves to is. Every row but js and is keeps its
// cache; the loop rescans rows js and is afterwards. column is scratch for nitems doubles.

// Moves the distances of position n-1 to position is (is < n-1): row is takes row n-1's first is
// entries, column is of every row between takes row n-1's entry of that row.
void movelast(double** d, const RowMinima& minima, int is, int n) {
  const double* last = d[n - 1];
  for (int p = is + 1; p < n - 1; ++p) d[p][is] = last[p];
  keepcolumn(d, minima, is, is + 1, n - 1, last, -1);
  double* row = d[is];
  for (int p = 0; p < is; ++p) row[p] = last[p];
}

// 'm' and 'a': D(js, p) for every other p follows from D(is, p) and D(js, p) as they stood; then
// the cluster at n-1 moves to is.
template <class Rule>
void joinpairwise(double** d, const RowMinima& minima, double column[], const Rule& rule, int is,
                  int js, int n) {
  const double* rowis = d[is];
  double* rowjs = d[js];
  for (int p = 0; p < js; ++p) rowjs[p] = rule(rowis[p], rowjs[p]);
  for (int p = js + 1; p < is; ++p) column[p] = d[p][js] = rule(rowis[p], d[p][js]);
  for (int p = is + 1; p < n; ++p) column[p] = d[p][js] = rule(d[p][is], d[p][js]);
  // Row n-1 moves into row is, which the loop rescans: its own cache does not matter.
  keepcolumn(d, minima, js, js + 1, n - 1, column, is);
  if (is < n - 1) movelast(d, minima, is, n);
}

struct Maximum {
  static constexpr bool js_left = false;
  double operator()(double dis, double djs) const { return dis > djs ? dis : djs; }
  void join(double** d, const RowMinima& minima, double column[], int is, int js, int n) {
    joinpairwise(d, minima, column, *this, is, js, n);
  }
};

// The size of every active cluster weighs its distances. a and b are the sizes at is and js of
// the join in progress.
struct Average {
  static constexpr bool js_left = false;
  int* size;
  double a = 0, b = 0;
  double operator()(double dis, double djs) const { return (a * dis + b * djs) / (a + b); }
  void join(double** d, const RowMinima& minima, double column[], int is, int js, int n) {
    a = size[is];
    b = size[js];
    joinpairwise(d, minima, column, *this, is, js, n);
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

// out[p - lo] = the measure between the centroid at js (first) and that at p (second), p = lo ..
// hi-1.
struct MeasuredCentroids {
  const Centroids& c;
  const double* weight;
  DistanceMeasure measure;
  void operator()(int js, int lo, int hi, double out[]) const {
    for (int p = lo; p < hi; ++p)
      out[p - lo] = measure(c.ndims, c.cdata, c.cdata, c.ccount, c.ccount, weight, js, p, 1);
  }
};

// out[p - lo] = the distance between the centroids at js and at p, p = lo .. hi-1, under euclid
// (Sum::squared) or cityblock (Sum::absolute) when every count is above 0 and every weight is 1,
// vectorised across clusters with the measure's bits: each sum still runs over the dimensions in
// order, 1 * t * t is t * t, 1 * |t| is |t|, and the summed weight is ndims.
template <Sum kind>
CLUSTER_TARGET_CLONES void unitdistances(double* const* cdata, int ndims, int js, int lo, int hi,
                                         double out[]) {
  // Sixteen clusters at a time: their sums stay in registers across the dimensions.
  constexpr int groups = 4, block = groups * lanes;
  int start = lo;
  for (; start + block <= hi; start += block) {
    quad sum[groups] = {};
    for (int k = 0; k < ndims; ++k) {
      const double* values = cdata[k] + start;
      const double x = cdata[k][js];
      for (int g = 0; g < groups; ++g) {
        quad y;
        std::memcpy(&y, values + g * lanes, sizeof y);
        accumulate<kind>(sum[g], x, y);
      }
    }
    double sums[block];
    std::memcpy(sums, sum, sizeof sums);
    for (int j = 0; j < block; ++j) out[start - lo + j] = sums[j] / ndims;
  }
  for (int p = start; p < hi; ++p) {
    double sum = 0.0;
    for (int k = 0; k < ndims; ++k) sum += term<kind>(cdata[k][js], cdata[k][p]);
    out[p - lo] = sum / ndims;
  }
}

template <Sum kind>
struct UnitCentroids {
  const Centroids& c;
  void operator()(int js, int lo, int hi, double out[]) const {
    unitdistances<kind>(c.cdata, c.ndims, js, lo, hi, out);
  }
};

// After a join the joined cluster's centroid is the mean over all its members, and its distances
// are the measure between centroids, which distances() gives.
template <class Distances>
struct Centroid {
  static constexpr bool js_left = true;
  const Centroids& c;
  Distances distances;

  void join(double** d, const RowMinima& minima, double column[], int is, int js, int n) {
    for (int k = 0; k < c.ndims; ++k) {
      double* v = c.cdata[k];
      int* count = c.ccount[k];
      double sum = 0.0;
      if (count[js]) sum += count[js] * v[js];
      if (count[is]) sum += count[is] * v[is];
      count[js] += count[is];
      v[js] = count[js] ? sum / count[js] : 0.0;
      if (is < n - 1) {
        v[is] = v[n - 1];
        count[is] = count[n - 1];
      }
    }
    if (is < n - 1) movelast(d, minima, is, n);
    // Now n-1 clusters remain; row is is rescanned by the loop.
    distances(js, 0, js, d[js]);
    distances(js, js + 1, n - 1, column + js + 1);
    for (int p = js + 1; p < n - 1; ++p) d[p][js] = column[p];
    keepcolumn(d, minima, js, js + 1, n - 1, column, is);
  }
};

// The join loop shared by the three rules: nitems-1 joins on the working matrix d, recorded in
// order. Returns null when memory runs out.
template <class Rule>
TreeNode* joinloop(int nitems, double** d, Rule& rule) {
  Scratch<int> clusterid(nitems);
  Scratch<double> minvalue(nitems);
  Scratch<int> mincolumn(nitems);
  Scratch<TreeNode> tree(nitems - 1);
  Scratch<double> column(nitems);
  if (!clusterid || !minvalue || !mincolumn || !tree || !column) return nullptr;
  const RowMinima minima{minvalue.get(), mincolumn.get()};
  for (int p = 0; p < nitems; ++p) clusterid[p] = p;
  for (int r = 1; r < nitems; ++r) scanrow(d, minima, r);

  for (int n = nitems, k = 0; n > 1; --n, ++k) {
    int is, js;
    tree[k].distance = find_closest_pair(n, d, minima, &is, &js);
    tree[k].left = Rule::js_left ? clusterid[js] : clusterid[is];
    tree[k].right = Rule::js_left ? clusterid[is] : clusterid[js];
    rule.join(d, minima, column.get(), is, js, n);
    clusterid[is] = clusterid[n - 1];
    clusterid[js] = -(k + 1);
    if (js > 0) scanrow(d, minima, js);
    if (is < n - 1) scanrow(d, minima, is);
  }
  return tree.take();
}

template <class Distances>
TreeNode* centroidjoinloop(int nitems, double** d, const Centroids& c, Distances distances) {
  Centroid<Distances> rule{c, distances};
  return joinloop(nitems, d, rule);
}

TreeNode* centroidlinkage(int nrows, int ncols, double** data, int** mask, const double weight[],
                          int transpose, char metric, double** d) {
  const int nitems = transpose ? ncols : nrows;
  const int ndims = transpose ? nrows : ncols;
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
                    FastDistances::applies(measure, nrows, ncols, mask, weight, transpose);
  TreeNode* tree;
  if (unit && measure == euclid)
    tree = centroidjoinloop(nitems, d, c, UnitCentroids<Sum::squared>{c});
  else if (unit)
    tree = centroidjoinloop(nitems, d, c, UnitCentroids<Sum::absolute>{c});
  else
    tree = centroidjoinloop(nitems, d, c, MeasuredCentroids{c, weight, measure});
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
  if (method == 'm') {
    Maximum rule;
    tree = joinloop(nitems, d, rule);
  } else if (method == 'a') {
    Scratch<int> size(nitems);
    if (size) {
      for (int p = 0; p < nitems; ++p) size[p] = 1;
      Average rule{size.get()};
      tree = joinloop(nitems, d, rule);
    }
  } else {
    tree = centroidlinkage(nrows, ncols, data, mask, weight, transpose, dist, d);
  }
  if (!distmatrix) freedistancematrix(d, nitems);
  return tree;
}
