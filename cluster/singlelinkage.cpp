// Single linkage by Sibson's SLINK (Computer Journal 16, 1973): the pointer representation of the
// hierarchy, built item by item in quadratic time and linear memory, then turned into the tree by
// sorting the items' heights. Invariant after item i is added: for every j < i, lambda(j) <=
// lambda(pi(j)) and pi(j) > j, whatever the distances (NaN and infinities included), so the sorted
// records always produce a well-formed tree.
#include <atomic>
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

// The pointer representation while the items are added: pi[j] and lambda[j] for the items j
// added so far (pi[j] = j until item j is).
struct Pointers {
  int nitems;
  int* pi;
  double* lambda;

  // Adds item i, whose distances to the items before it are M[0 .. i-1] (overwritten), and ends
  // the step of item i-1. A step has two loops over j < i. The first, in the order of j: item j
  // joins item i's cluster at M[j] when that is no higher than its own height, and hands the
  // larger of the two down to M[pi[j]]. The second, which reads only values final after the
  // first: item j points to item i when its pointer's height is no more than its own. Here the
  // second loop of step i-1 runs at each j just before the first loop of step i: it reads pi[j],
  // lambda[j] and lambda[pi[j]] with pi[j] > j, which the first loop of step i has not reached,
  // and lambda[i-1] is still the infinity that step i-1 began with. So every value is the one
  // that the two loops in turn would give.
  //
  // When next is not null, the first i values of the row of the next item (made on another
  // thread) are brought into this thread's cache meanwhile, a line every few items: the reads of
  // M[pi[j]] are in no order, and each line of a row fetched from another core on demand stalls
  // the loop.
  void add(int i, double* M, const double* next) const {
    // The height of item i itself is infinite throughout its step.
    lambda[i] = infinity;
    int j = 0;
    if (next) {
      while (j + kLine <= i - 1) {
        __builtin_prefetch(next + j);
        for (const int end = j + kLine; j < end; ++j) settlejoin(i, j, M);
      }
    }
    for (; j < i - 1; ++j) settlejoin(i, j, M);
    for (; j < i; ++j) join(i, j, lambda[j], pi[j], M);
  }
  // The second loop of the last step.
  void finish() const {
    for (int j = 0; j < nitems - 1; ++j)
      if (lambda[j] >= lambda[pi[j]]) pi[j] = nitems - 1;
  }

 private:
  // The second loop of step i-1 at j, then the first loop of step i.
  void settlejoin(int i, int j, double* M) const {
    const double l = lambda[j];
    join(i, j, l, l >= lambda[pi[j]] ? i - 1 : pi[j], M);
  }
  // The first loop at j, with l = lambda[j] and k = pi[j].
  void join(int i, int j, double l, int k, double* M) const {
    const double m = M[j], mk = M[k];
    const bool joins = l >= m;
    const double candidate = joins ? l : m;
    M[k] = candidate < mk ? candidate : mk;
    lambda[j] = joins ? m : l;
    pi[j] = joins ? i : k;
  }
};

// The items added on a team: participant 0, the lead, adds them in order, while the others make
// the rows ahead of it into a ring of slots, each row taken by one participant. The lead makes a
// row itself when nobody has taken it yet, so it never waits for a participant that has not
// started, and every other participant only helps. Row r goes to slot r % nslots once the item
// that used the slot before, r - nslots, has been added.
template <class Rows>
class Pipeline {
 public:
  // ready[s] holds r + 1 once row r is in slot s (initially 0: none).
  Pipeline(const Pointers& pointers, const Rows& rows, double* slots, int nslots, int* ready)
      : pointers_(pointers), rows_(rows), slots_(slots), nslots_(nslots), ready_(ready) {
    for (int s = 0; s < nslots; s++) ready_[s] = 0;
  }

  void run(common::Team& team) {
    team.run(team.size(), 1, [this](std::size_t p, std::size_t) {
      if (p == 0) {
        lead();
      } else {
        help();
      }
    });
  }

 private:
  double* slot(int r) const {
    return slots_ + static_cast<std::size_t>(r % nslots_) * (pointers_.nitems - 1);
  }
  bool isready(int r) const {
    return std::atomic_ref<int>(ready_[r % nslots_]).load(std::memory_order_acquire) == r + 1;
  }

  void lead() {
    const int n = pointers_.nitems;
    bool fetched = false;  // whether row i was brought in during the step before
    for (int i = 0; i < n; i++) {
      double* M = row(i, fetched);
      fetched = i + 1 < n && isready(i + 1);
      pointers_.add(i, M, fetched ? slot(i + 1) : nullptr);
      added_.store(i + 1, std::memory_order_release);
    }
  }

  void help() {
    for (int turn = 0; nextrow_.load(std::memory_order_relaxed) < pointers_.nitems;) {
      if (makesome()) {
        turn = 0;
      } else {
        common::relax(turn);
      }
    }
  }

  // Row i for the lead, made by itself when nobody has taken it; while another participant
  // makes it, the lead makes rows after it. A row made by another participant and not fetched
  // yet is requested a line at a time before the step reads it.
  double* row(int i, bool fetched) {
    double* M = slot(i);
    for (int turn = 0; !isready(i);) {
      int next = i;
      if (nextrow_.compare_exchange_strong(next, i + 1, std::memory_order_relaxed)) {
        rows_(i, M);
        return M;
      }
      if (!makesome()) common::relax(turn);
    }
    if (!fetched)
      for (int j = 0; j < i; j += kLine) __builtin_prefetch(M + j);
    return M;
  }

  // Makes the next row that nobody has taken, when its slot is free. False when there is none.
  bool makesome() {
    int r = nextrow_.load(std::memory_order_relaxed);
    if (r >= pointers_.nitems) return false;
    if (r >= added_.load(std::memory_order_acquire) + nslots_) return false;
    if (!nextrow_.compare_exchange_strong(r, r + 1, std::memory_order_relaxed)) return false;
    rows_(r, slot(r));
    std::atomic_ref<int>(ready_[r % nslots_]).store(r + 1, std::memory_order_release);
    return true;
  }

  const Pointers& pointers_;
  const Rows& rows_;
  double* const slots_;
  const int nslots_;
  int* const ready_;
  // Each on a cache line of its own: the one that the helpers write is not the one the lead does.
  alignas(64) std::atomic<int> nextrow_{0};  // the rows taken so far
  alignas(64) std::atomic<int> added_{0};    // the items added so far
};

// The threads for single linkage over nitems items whose rows cost rowsteps times as much per
// pair as the steps that add the items. The steps run on one thread, so the rows pay for no more
// participants than keep up with it, plus one; rows much cheaper than the steps pay for none.
int slinkthreads(int nitems, double rowsteps) {
  if (rowsteps < 0.5) return 1;
  // A step costs about as much per pair as 10 terms of the fast loops; a team pays from about
  // twice the work that starts a thread.
  const double pairs = 0.5 * nitems * (nitems - 1.0);
  const int threads = threadsforwork(pairs * (1 + rowsteps) * 5);
  const int keepup = 2 + static_cast<int>(rowsteps + 0.999);
  return threads < keepup ? threads : keepup;
}

// SLINK over the distances that rows() gives, with the tree's records carrying the heights: the
// rows are made on the team while the items are added in turn, which is sequential by definition.
template <class Rows>
TreeNode* slinkwith(int nitems, const Rows& rows, double rowsteps) {
  Scratch<int> top(nitems);
  if (!top) return nullptr;
  Scratch<int> pi(nitems - 1);
  if (!pi) return nullptr;
  Scratch<double> lambda(nitems);
  if (!lambda) return nullptr;
  Scratch<TreeNode> node(nitems - 1);
  if (!node) return nullptr;
  const Pointers pointers{nitems, pi.get(), lambda.get()};
  for (int j = 0; j < nitems - 1; ++j) pi[j] = j;

  const std::size_t rowsize = nitems - 1;
  common::Team team(slinkthreads(nitems, rowsteps));
  if (team.size() == 1) {
    Scratch<double> M(rowsize);
    if (!M) return nullptr;
    for (int i = 0; i < nitems; i++) {
      rows(i, M.get());
      pointers.add(i, M.get(), nullptr);
    }
  } else {
    // Four slots per participant: enough for every helper to work ahead of the lead.
    const std::size_t want = 4 * static_cast<std::size_t>(team.size());
    const int nslots = static_cast<int>(want < rowsize ? want : rowsize);
    Scratch<double> slots(static_cast<std::size_t>(nslots) * rowsize);
    if (!slots) return nullptr;
    Scratch<int> ready(nslots);
    if (!ready) return nullptr;
    Pipeline<Rows>(pointers, rows, slots.get(), nslots, ready.get()).run(team);
  }
  pointers.finish();

  TreeNode* tree = node.get();
  for (int j = 0; j < nitems - 1; ++j) {
    tree[j].left = j;
    tree[j].distance = lambda[j];
  }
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
  // Copying a supplied matrix's rows costs far less than the steps.
  if (distmatrix) return slinkwith(nitems, MatrixRows{distmatrix}, 0);
  // Per pair, the fast loops cost about a tenth of a step per term, a measure half a step per
  // term and one for the call.
  const DistanceMeasure measure = setmetric(metric);
  if (FastDistances::applies(measure, nrows, ncols, mask, weight, transpose)) {
    FastDistances fast;
    if (!fast.prepare(measure, nrows, ncols, data, transpose)) return nullptr;
    return slinkwith(nitems, FastRows{fast}, ndims / 10.0);
  }
  return slinkwith(nitems, MeasuredRows{ndims, data, mask, weight, transpose, measure},
                   1 + ndims / 2.0);
}

}  // namespace cluster
