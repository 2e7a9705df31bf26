// Single linkage by Sibson's SLINK (Computer Journal 16, 1973): the pointer representation of the
// hierarchy, built item by item in quadratic time and linear memory, then turned into the tree by
// sorting the items' heights. Invariant after item i is added: for every j < i, lambda(j) <=
// lambda(pi(j)) and pi(j) > j, whatever the distances (NaN and infinities included), so the sorted
// records always produce a well-formed tree.
#include <cfloat>
#include <cstdlib>

#include "internal.h"
#include "threads.h"

namespace cluster {
namespace {

// The largest finite double stands for infinity: the height of an item that is still the highest
// of its cluster.
constexpr double infinity = DBL_MAX;

// qsort comparison of two records by distance; equal distances are ordered by left, which holds
// the number of the item whose height the record carries. So the order is total, and equal heights
// keep the order of their items whatever the C library's qsort does.
int nodecompare(const void* a, const void* b) {
  const TreeNode* node1 = static_cast<const TreeNode*>(a);
  const TreeNode* node2 = static_cast<const TreeNode*>(b);
  if (node1->distance < node2->distance) return -1;
  if (node1->distance > node2->distance) return 1;
  return (node1->left > node2->left) - (node1->left < node2->left);
}

// Each kind of rows fills row[j], j < i, with the distance between items i and j: read from a
// distance matrix, from the measure once per pair, or from the full-mask, unit-weight loops.
struct MatrixRows {
  double** distmatrix;
  void operator()(int i, double* row) const {
    const double* entries = distmatrix[i];
    for (int j = 0; j < i; ++j) row[j] = entries[j];
  }
};

struct MeasuredRows {
  int ndims;
  double** data;
  int** mask;
  const double* weight;
  int transpose;
  DistanceMeasure measure;
  void operator()(int i, double* row) const {
    for (int j = 0; j < i; ++j) row[j] = measure(ndims, data, data, mask, mask, weight, i, j, transpose);
  }
};

// With every value present and unit weights, the packed loops give the measure's bits many pairs
// at a time.
struct FastRows {
  const FastDistances& fast;
  void operator()(int i, double* row) const { fast.row(i, row); }
};

// SLINK over the distances that rows() gives, with the tree's records carrying the heights. The
// rows are measured a block at a time on the team (work: the terms of all rows) and each is
// taken in turn by the pointer-representation step, which is sequential by definition.
template <class Rows>
TreeNode* slinkwith(int nitems, const Rows& rows, double work) {
  Scratch<int> top(nitems);
  if (!top) return nullptr;
  Scratch<int> pointer(nitems - 1);
  if (!pointer) return nullptr;
  Scratch<TreeNode> node(nitems - 1);
  if (!node) return nullptr;
  int* pi = pointer.get();
  TreeNode* lambda = node.get();  // lambda[j].distance is the height of item j < nitems-1

  for (int j = 0; j < nitems - 1; ++j) pi[j] = j;
  const auto step = [&](int i, double* M) {
    // The height of item i itself is infinite throughout this step; the last item has no record.
    if (i < nitems - 1) lambda[i].distance = infinity;
    for (int j = 0; j < i; ++j) {
      const int k = pi[j];
      const double l = lambda[j].distance, m = M[j], mk = M[k];
      const bool joins = l >= m;
      const double candidate = joins ? l : m;
      M[k] = candidate < mk ? candidate : mk;
      lambda[j].distance = joins ? m : l;
      pi[j] = joins ? i : k;
    }
    for (int j = 0; j < i; ++j) {
      const double next = pi[j] == i ? infinity : lambda[pi[j]].distance;
      if (lambda[j].distance >= next) pi[j] = i;
    }
  };
  if (!rowsinorder<double>(nitems, nitems - 1, work, rows, step)) return nullptr;

  TreeNode* tree = node.get();
  for (int j = 0; j < nitems - 1; ++j) tree[j].left = j;
  std::qsort(tree, nitems - 1, sizeof(TreeNode), nodecompare);
  for (int p = 0; p < nitems; ++p) top[p] = p;
  for (int k = 0; k < nitems - 1; ++k) {
    const int j = tree[k].left;
    const int p = pi[j];
    tree[k].left = top[j];
    tree[k].right = top[p];
    top[p] = -(k + 1);
  }
  return node.take();
}

}  // namespace

TreeNode* slink(int nrows, int ncols, double** data, int** mask, const double weight[],
                int transpose, char metric, double** distmatrix) {
  const int nitems = transpose ? ncols : nrows;
  const int ndims = transpose ? nrows : ncols;
  // Copying a supplied matrix's rows is not worth a thread.
  if (distmatrix) return slinkwith(nitems, MatrixRows{distmatrix}, 0);
  // The pointer-representation step costs about as much per pair as 64 terms of the fast loops
  // or 4 of a measure: threads pay only where the distances cost more than the step.
  const double pairs = 0.5 * nitems * (nitems - 1.0);
  const DistanceMeasure measure = setmetric(metric);
  if (FastDistances::applies(measure, nrows, ncols, mask, weight, transpose)) {
    FastDistances fast;
    if (!fast.prepare(measure, nrows, ncols, data, transpose)) return nullptr;
    return slinkwith(nitems, FastRows{fast}, ndims > 64 ? pairs * (ndims - 64) / 16 : 0);
  }
  return slinkwith(nitems, MeasuredRows{ndims, data, mask, weight, transpose, measure},
                    ndims > 4 ? pairs * (ndims - 4) : 0);
}

}  // namespace cluster
