// The self-organizing map: a grid of nxnodes x nynodes node vectors trained on the items, then
// every item assigned to its nearest node. Invariants: every node vector has a mean square of 1
// after each step that touched it (unless all its components are 0); winner searches visit the
// nodes x-major in increasing order and take a node only when strictly nearer, so ties go to the
// node visited first. All memory is taken before the first draw or write, so a call that cannot
// get it leaves the caller's arrays and the random sequence as they were. The final assignment
// searches the items on several threads.
#include <cmath>
#include <cstdint>

#include "internal.h"
#include "threads.h"

namespace cluster {
namespace {

// a * b, or SIZE_MAX when that overflows, so that an allocation sized by it fails.
std::size_t product(std::size_t a, std::size_t b) {
  std::size_t result;
  return __builtin_mul_overflow(a, b, &result) ? SIZE_MAX : result;
}

// The map of a call whose caller passes none: the grid columns, the node pointers and the values
// in three blocks, released together. Allocates nothing when it is not needed.
class PrivateMap {
 public:
  PrivateMap(bool needed, int nxnodes, int nynodes, int ndims) : needed_(needed) {
    if (!needed) return;
    const std::size_t nnodes = product(nxnodes, nynodes);
    grid_ = allocatearray<double**>(nxnodes);
    nodes_ = allocatearray<double*>(nnodes);
    values_ = allocatearray<double>(product(nnodes, ndims));
    if (failed()) return;
    for (int x = 0; x < nxnodes; x++) {
      grid_[x] = nodes_ + static_cast<std::size_t>(x) * nynodes;
      for (int y = 0; y < nynodes; y++)
        grid_[x][y] = values_ + (static_cast<std::size_t>(x) * nynodes + y) * ndims;
    }
  }
  ~PrivateMap() {
    release(values_);
    release(nodes_);
    release(grid_);
  }
  PrivateMap(const PrivateMap&) = delete;
  PrivateMap& operator=(const PrivateMap&) = delete;
  bool failed() const { return needed_ && (!grid_ || !nodes_ || !values_); }
  double*** get() const { return grid_; }

 private:
  bool needed_;
  double*** grid_ = nullptr;
  double** nodes_ = nullptr;
  double* values_ = nullptr;
};

// The items a call trains on, as the steps below read them.
struct Items {
  int nitems;
  int ndims;
  double** data;
  int** mask;
  const double* weight;
  int transpose;
};

// The measure chosen by the metric code, between an item and a node, the node being the second
// item under the all-ones mask. With transpose 0 mapdata[x] is a data matrix whose row y is the
// node; otherwise node (x, y) is shown as a matrix of ndims rows and one column through its
// ndims pointers at columns + (x * nynodes + y) * ndims into the node vector, made once for the
// whole call (the node vectors never move), so that any thread may measure.
class MeasuredDistance {
 public:
  MeasuredDistance(const Items& items, DistanceMeasure measure, int** onesmask, double** columns,
                   int nynodes)
      : items_(items), measure_(measure), onesmask_(onesmask), columns_(columns), nynodes_(nynodes) {}

  double operator()(int item, double*** mapdata, int x, int y) const {
    const Items& s = items_;
    if (!s.transpose)
      return measure_(s.ndims, s.data, mapdata[x], s.mask, onesmask_, s.weight, item, y, 0);
    double** column = columns_ + (static_cast<std::size_t>(x) * nynodes_ + y) * s.ndims;
    return measure_(s.ndims, s.data, column, s.mask, onesmask_, s.weight, item, 0, s.transpose);
  }

 private:
  const Items& items_;
  DistanceMeasure measure_;
  int** onesmask_;
  double** columns_;
  int nynodes_;
};

// euclid (absolute false) or cityblock (absolute true) when every value of the data is present:
// the same sums in the same dimension order as the measure, without the mask tests, so the same
// bits.
template <bool absolute>
class FullMaskDistance {
 public:
  explicit FullMaskDistance(const Items& items) : items_(items) {}

  double operator()(int item, double*** mapdata, int x, int y) const {
    const Items& s = items_;
    const double* node = mapdata[x][y];
    double result = 0, tweight = 0;
    for (int d = 0; d < s.ndims; d++) {
      const double w = s.weight[d];
      const double term = cell(s.data, item, d, s.transpose) - node[d];
      result += absolute ? w * std::fabs(term) : w * term * term;
      tweight += w;
    }
    if (tweight == 0) return 0;
    return result / tweight;
  }

 private:
  const Items& items_;
};

bool fullmask(const Items& s) {
  for (int i = 0; i < s.nitems; i++)
    for (int d = 0; d < s.ndims; d++)
      if (!cell(s.mask, i, d, s.transpose)) return false;
  return true;
}

// Divides the node by the root of its mean square, unless all its components are 0.
void normalise(double* node, int ndims) {
  double sum = 0;
  for (int k = 0; k < ndims; k++) sum += node[k] * node[k];
  if (sum > 0) {
    const double norm = std::sqrt(sum / ndims);
    for (int k = 0; k < ndims; k++) node[k] /= norm;
  }
}

// The root mean square of each item's present values; 1 when their sum of squares is not above 0.
void getscales(const Items& s, double scale[]) {
  for (int i = 0; i < s.nitems; i++) {
    double sum = 0;
    int n = 0;
    for (int k = 0; k < s.ndims; k++) {
      if (!cell(s.mask, i, k, s.transpose)) continue;
      const double v = cell(s.data, i, k, s.transpose);
      sum += v * v;
      n++;
    }
    scale[i] = sum > 0 ? std::sqrt(sum / n) : 1.0;
  }
}

// nxnodes x nynodes x ndims draws, x-major, each component 2u - 1, every node then normalised.
void drawnodes(double*** mapdata, int nxnodes, int nynodes, int ndims) {
  for (int x = 0; x < nxnodes; x++)
    for (int y = 0; y < nynodes; y++) {
      double* node = mapdata[x][y];
      for (int k = 0; k < ndims; k++) node[k] = 2 * uniform() - 1;
      normalise(node, ndims);
    }
}

// A random presentation order of the items, one draw per item.
void shuffle(int order[], int nitems) {
  for (int i = 0; i < nitems; i++) order[i] = i;
  for (int i = 0; i < nitems; i++) {
    const int j = i + static_cast<int>(uniform() * (nitems - i));
    const int swap = order[i];
    order[i] = order[j];
    order[j] = swap;
  }
}

// The node nearest to item, searched from (bx, by), whose distance is the best so far; on return
// (bx, by) is the winner.
template <class Distance>
void findwinner(const Distance& distance, double*** mapdata, int nxnodes, int nynodes, int item,
                int& bx, int& by) {
  double best = distance(item, mapdata, bx, by);
  for (int x = 0; x < nxnodes; x++)
    for (int y = 0; y < nynodes; y++) {
      const double d = distance(item, mapdata, x, y);
      if (d < best) {
        best = d;
        bx = x;
        by = y;
      }
    }
}

// Pulls every node within radius of the winner (bx, by) toward the scaled item, then
// renormalises it. Only the item's present values move components.
void update(const Items& s, double*** mapdata, int nxnodes, int nynodes, int item, double scale,
            int bx, int by, double radius, double rate) {
  for (int x = 0; x < nxnodes; x++)
    for (int y = 0; y < nynodes; y++) {
      const double dx = x - bx;
      const double dy = y - by;
      if (!(std::sqrt(dx * dx + dy * dy) < radius)) continue;
      double* node = mapdata[x][y];
      for (int k = 0; k < s.ndims; k++)
        if (cell(s.mask, item, k, s.transpose))
          node[k] += rate * (cell(s.data, item, k, s.transpose) / scale - node[k]);
      normalise(node, s.ndims);
    }
}

// Every item's nearest node into nodepos. For rows every search starts from node (0, 0) and
// stands alone, so the items are searched on the team. For columns a search starts from the
// previous item's winner and keeps it on a tie; the team then searches from (0, 0), which finds
// the first node of least distance r whenever the distance to (0, 0) is a number, and on the
// calling thread item by item the previous winner w is kept unless r is strictly nearer, which
// is what the search from w gives. An item whose search from (0, 0) met a NaN there is searched
// again from w.
template <class Distance>
void assign(const Items& s, const Distance& distance, double*** mapdata, int nxnodes, int nynodes,
            int nodepos[][2]) {
  const double nnodes = static_cast<double>(nxnodes) * nynodes;
  common::Team team(threadsforwork(s.nitems * nnodes * s.ndims));
  const bool searched = !s.transpose || team.size() > 1;
  if (searched)
    team.run(s.nitems, 16, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; i++) {
        int bx = 0, by = 0;
        findwinner(distance, mapdata, nxnodes, nynodes, static_cast<int>(i), bx, by);
        nodepos[i][0] = bx;
        nodepos[i][1] = by;
      }
    });
  if (!s.transpose) return;
  int bx = 0, by = 0;
  for (int i = 0; i < s.nitems; i++) {
    if (searched) {
      const double nearest = distance(i, mapdata, nodepos[i][0], nodepos[i][1]);
      if (!std::isnan(nearest)) {
        if (nearest < distance(i, mapdata, bx, by)) {
          bx = nodepos[i][0];
          by = nodepos[i][1];
        }
        nodepos[i][0] = bx;
        nodepos[i][1] = by;
        continue;
      }
    }
    findwinner(distance, mapdata, nxnodes, nynodes, i, bx, by);
    nodepos[i][0] = bx;
    nodepos[i][1] = by;
  }
}

// Training and assignment, the node distance chosen once for the whole call.
template <class Distance>
void trainandassign(const Items& s, const Distance& distance, double*** mapdata, int nxnodes,
                    int nynodes, double initrate, int niterations, const double scale[],
                    const int order[], int nodepos[][2]) {
  const double radius0 = std::sqrt(static_cast<double>(nxnodes) * nxnodes +
                                   static_cast<double>(nynodes) * nynodes);
  for (int t = 0; t < niterations; t++) {
    const int item = order[t % s.nitems];
    const double f = 1 - static_cast<double>(t) / niterations;
    int bx = 0, by = 0;
    findwinner(distance, mapdata, nxnodes, nynodes, item, bx, by);
    update(s, mapdata, nxnodes, nynodes, item, scale[item], bx, by, radius0 * f, initrate * f);
  }
  if (nodepos) assign(s, distance, mapdata, nxnodes, nynodes, nodepos);
}

}  // namespace
}  // namespace cluster

void somcluster(int nrows, int ncols, double** data, int** mask, const double weight[],
                int transpose, int nxnodes, int nynodes, double initrate, int niterations,
                char metric, double*** mapdata, int nodepos[][2]) {
  using namespace cluster;
  const Items items{transpose ? ncols : nrows, transpose ? nrows : ncols, data, mask, weight,
                    transpose};
  if (items.nitems < 2 || nxnodes < 1 || nynodes < 1) return;

  Scratch<double> scale(items.nitems);
  Scratch<int> order(items.nitems);
  Scratch<int> ones(items.ndims);
  Scratch<int*> onesmask(transpose ? items.ndims : nynodes);
  Scratch<double*> columns(transpose ? product(product(nxnodes, nynodes), items.ndims) : 0);
  const PrivateMap privatemap(!mapdata, nxnodes, nynodes, items.ndims);
  if (!scale || !order || !ones || !onesmask || !columns || privatemap.failed()) return;
  if (!mapdata) mapdata = privatemap.get();

  // For rows every node row sees the same row of ones; for columns row k is the single entry k.
  for (int k = 0; k < items.ndims; k++) ones[k] = 1;
  if (transpose)
    for (int k = 0; k < items.ndims; k++) onesmask[k] = ones.get() + k;
  else
    for (int y = 0; y < nynodes; y++) onesmask[y] = ones.get();

  if (transpose)
    for (int x = 0; x < nxnodes; x++)
      for (int y = 0; y < nynodes; y++)
        for (int k = 0; k < items.ndims; k++)
          columns[(static_cast<std::size_t>(x) * nynodes + y) * items.ndims + k] = mapdata[x][y] + k;
  getscales(items, scale.get());
  drawnodes(mapdata, nxnodes, nynodes, items.ndims);
  shuffle(order.get(), items.nitems);

  const DistanceMeasure measure = setmetric(metric);
  const bool full = (measure == euclid || measure == cityblock) && fullmask(items);
  if (full && measure == euclid)
    trainandassign(items, FullMaskDistance<false>(items), mapdata, nxnodes, nynodes, initrate,
                   niterations, scale.get(), order.get(), nodepos);
  else if (full)
    trainandassign(items, FullMaskDistance<true>(items), mapdata, nxnodes, nynodes, initrate,
                   niterations, scale.get(), order.get(), nodepos);
  else
    trainandassign(items, MeasuredDistance(items, measure, onesmask.get(), columns.get(), nynodes), mapdata,
                   nxnodes, nynodes, initrate, niterations, scale.get(), order.get(), nodepos);
}
