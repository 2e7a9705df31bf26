// kmeans.h: what the files of kcluster share: the data of a call, the centroid table of an
// iteration and the unit kernel of its distances.
#ifndef CLUSTER_KMEANS_H
#define CLUSTER_KMEANS_H

#include <cstddef>

#include "internal.h"
#include "parallel.h"

namespace cluster {

// The data of one kcluster call, as the caller handed it over.
struct Items {
  int nrows, ncols;
  double** data;
  int** mask;
  const double* weight;
  int transpose;

  int nitems() const { return transpose ? ncols : nrows; }
  int ndims() const { return transpose ? nrows : ncols; }
};

// The values (items x dimensions) that one thread should have at least for a call to use threads.
// kcluster counts its work in values rather than in distance terms: a sweep whose bounds settle
// most items reads each value about once.
constexpr std::size_t kValuesPerThread = 4096;

// Items whose distances the unit kernel computes together.
constexpr int kBlock = 8;
// Centroids whose distances to one block of items are held at once.
constexpr int kCentroidChunk = 64;

// The unit case of kcluster: euclid with the rows as items, every value present and every weight
// 1 (unitcase). Its invariants, on which the kernel's bits rest:
// - the distance of an item to a centroid is the sum over the dimensions, in increasing order,
//   of (x - c)^2, divided by ndims: the bits of euclid, since a unit weight multiplies exactly
//   (1.0 * t * t is t * t) and ndims unit weights sum to ndims exactly;
// - a cluster without members has no value, so it is at distance 0 from every item, as under
//   euclid with its mask of zeros;
// - a cluster with members has every value: its centroid cells are all present;
// - the mean of a cluster is the sum of its members in increasing item order, divided by their
//   count, as getclustermeans forms it.
// The items are packed in panels of kBlock items, dimension by dimension, and the centroids by
// dimension too, so that one loaded value serves several independent sums.
class UnitKernel {
 public:
  // The items are packed on the team's threads.
  UnitKernel(const Items& items, int nclusters, common::Team& team);
  UnitKernel(const UnitKernel&) = delete;
  UnitKernel& operator=(const UnitKernel&) = delete;
  // False when memory ran out.
  explicit operator bool() const {
    return packed_ && columns_ && members_ && slot_ && pairstorage_ && sums_ && gathering_;
  }

  // means[j] = the mean of the members of cluster j under work (whose member counts are counts),
  // all zeros without members, for every j with changed[j]; the other rows are left as they are.
  // With gathered, from the sums that the last sweep gathered (see addsums); else on the team's
  // threads, a pair of dimensions to a thread, each thread reading its two lines of every panel
  // in turn and adding every item of a changed cluster to its sums, in item order.
  void means(const int work[], const int counts[], const unsigned char changed[],
             double** means, bool gathered, common::Team& team);
  // The sums of the members of the clusters that a sweep on one thread changes, gathered while
  // the items are at hand: startsums() with the clusters that the last sweep changed (likely to
  // change again) and the member counts, then addsums() for consecutive ranges of items in
  // increasing order as their clusters are settled, with the clusters changed so far. Each sum
  // runs in item order. While the likely clusters hold a small share of the items only their
  // items are added; a cluster that changes without being likely first takes the sum of its
  // members before the range. Once those sums have gone over as many items as the sweep has,
  // the next such cluster makes one pass over the items before the range for every cluster not
  // yet gathered, and the sweep adds every item from there on.
  void startsums(const unsigned char likely[], const int counts[]);
  void addsums(const int work[], int i0, int i1, const unsigned char changed[]);
  // Takes the centroids (row j: centroid j, every cell present) for the distances that follow:
  // those of the clusters with changed[j], whose members counts tells.
  void setcentroids(double** centroids, const int counts[], const unsigned char changed[]);
  // out[b * (j1 - j0) + j - j0] = the distance of item i0 + b to centroid j, for b < kBlock and
  // j0 <= j < j1 with j1 - j0 <= kCentroidChunk. i0 is a multiple of kBlock.
  void block(int i0, int j0, int j1, double out[]) const;
  // out[j - j0] = the distance of item i to centroid j, for j0 <= j < j1.
  void row(int i, int j0, int j1, double out[]) const;
  // The distance of item i to centroid j.
  double one(int i, int j) const;
  // out[b] = the distance of item i0 + b to centroid clusters[b], for b < kBlock (past the last
  // item, clusters[b] must still name a cluster). i0 is a multiple of kBlock.
  void own(int i0, const int clusters[], double out[]) const;

 private:
  double** centroids_ = nullptr;    // as setcentroids took them
  int nitems_, ndims_, nclusters_;
  void requestahead(int i0) const;
  void clearsum(int j);  // the gathered sums of cluster j become zeros
  // The kBlock items from i0 (a multiple of kBlock) by dimension: kBlock values per dimension.
  const double* panel(int i0) const {
    return packed_.get() + static_cast<std::size_t>(i0) * ndims_;
  }

  Scratch<double> packed_;          // the items in panels of kBlock, zeros past the last item
  std::size_t stride_;              // nclusters rounded up to whole vectors
  Scratch<double> columns_;         // the centroids by dimension, stride_ per dimension
  Scratch<unsigned char> members_;  // per cluster: whether it has members
  bool full_ = false;               // whether every cluster has members
  Scratch<int> slot_;               // per cluster: its place among the changed ones, or -1
  std::size_t pairstride_;          // the sums of one pair of dimensions, whole cache lines
  // Per pair of dimensions: two sums per slot, pairstride_ apart from a cache-line boundary of
  // pairstorage_ (whatever malloc returned), so that the pairs of two threads share no line.
  Scratch<double> pairstorage_;
  double* pairsums_ = nullptr;
  Scratch<double> sums_;            // per cluster, per dimension: the gathered sums
  Scratch<unsigned char> gathering_;  // per cluster: whether its sums are being gathered
  bool gatherall_ = true;           // every item is added (to the sums of its cluster)
  long prefixitems_ = 0;            // the items gone over for clusters that changed unexpected
};

// The centroids of the working partition, recomputed once per iteration: a centroid matrix with
// its mask, oriented like the data (see getclustermeans).
class CentroidTable {
 public:
  CentroidTable(const Items& items, int nclusters, char method);
  ~CentroidTable();
  CentroidTable(const CentroidTable&) = delete;
  CentroidTable& operator=(const CentroidTable&) = delete;
  // False when memory ran out.
  explicit operator bool() const { return data_ && (method_ != 'm' || medianscratch_); }

  // The centroids of work, whose member counts are counts. With a unit kernel only the
  // centroids of the clusters with changed[j] are formed anew (on the team's threads, or from
  // the sums the last sweep gathered when gathered), since a cluster with the same members has
  // the same centroid to the bit; the kernel then takes them.
  void compute(const int work[], const int counts[], UnitKernel* unit,
               const unsigned char changed[], bool gathered, common::Team& team);

  double** data() const { return data_; }
  int** mask() const { return mask_; }

 private:
  const Items& items_;
  int nclusters_;
  char method_;
  int rows_;  // the rows of the matrices, as makedatamask was given them
  double** data_ = nullptr;
  int** mask_ = nullptr;
  Scratch<double> medianscratch_;  // only for medians: one cell's values
};

// The scan of one item over the centroids in increasing order, starting from its own: the item
// goes to the first centroid strictly nearer than everything before it, its own counted first
// (so a tie keeps it, and a NaN distance never wins). Every centroid, its own included, is
// considered once; the scan also keeps the smallest distance to a centroid other than the one
// it chose, from which the bounds start.
struct Nearest {
  int nearest = 0;
  double best = 0.0;
  double low1 = kInfinity, low2 = kInfinity;  // the two smallest distances considered
  int at1 = -1;                               // where low1 was first met

  static constexpr double kInfinity = __builtin_inf();

  void start(int own, double distance) {
    nearest = own;
    best = distance;
  }
  void consider(int j, double distance) {
    const bool nearer = distance < best;
    best = nearer ? distance : best;
    nearest = nearer ? j : nearest;
    if (distance < low1) {
      low2 = low1;
      low1 = distance;
      at1 = j;
    } else if (distance < low2) {
      low2 = distance;
    }
  }
  // The smallest distance to a centroid other than nearest (infinity with one centroid).
  double second() const { return at1 == nearest ? low2 : low1; }
};

// Hamerly's bounds for the sweeps of one pass: per item a lower bound on its distance to every
// centroid other than its own, so that a sweep settles an item from its own distance alone when
// the bound proves that no other centroid is strictly nearer. The upper bound of the method is
// the own distance itself, which the sweep computes exactly anyway, since it enters the total.
//
// The bounds hold in the metric sqrt(euclid): with every value present and positive weights,
// euclid is the square of a weighted Euclidean norm divided by the summed weight. They bound the
// exact distances to the centroids as stored, and every step widens them by the rounding of the
// computed distances: over d dimensions a computed distance e of exact value D satisfies
// |e - D| <= g D + h, with g = (2d + 16) 2^-53 (three roundings per term, d - 1 additions in
// each of the two sums, one division, with room to spare) and h = 2^-540, which covers underflow
// while every value is at most 2^256 in magnitude and every weight within 2^-256 .. 2^256 (then
// nothing overflows either). Every bound is formed from computed values and then widened by a
// further factor 1 -+ 2^-50, more than the rounding of the few operations that form it. A bound
// that proves nothing leaves the item to the scan over every centroid, exactly as without bounds.
class Bounds {
 public:
  // Whether bounds serve this call: euclid, every value present, finite values and weights in
  // the ranges above. With a team, the values are tested on its threads.
  static bool applies(DistanceMeasure measure, const Items& items, common::Team* team = nullptr);

  Bounds(const Items& items, int nclusters);
  ~Bounds();
  Bounds(const Bounds&) = delete;
  Bounds& operator=(const Bounds&) = delete;
  explicit operator bool() const { return lower_ && shift_ && previous_; }

  // A pass starts: no bound is known.
  void reset() { known_ = false; }
  // The centroids of the next sweep are in table, with member counts counts: decides what the
  // sweep does with the bounds (a cluster without members is no point of the metric, so such a
  // sweep records none) and moves them by how far every centroid moved.
  void update(const CentroidTable& table, const int counts[]);
  // Whether the sweep may settle items by their bounds.
  bool proving() const { return mode_ == Mode::prove; }

  // For the items i0 + b in clusters work[i0 + b] with own distances owns[b], b < count <=
  // kBlock: bit b of the result tells whether no other centroid is strictly nearer. A settled
  // item keeps its bound, moved for this sweep.
  unsigned settles(int i0, int count, const int work[], const double owns[]);
  // The scan of item i ended with the smallest distance second to a centroid other than the one
  // it chose.
  void record(int i, double second) {
    lower_[i] = mode_ == Mode::none ? 0.0 : fromdistance(second);
  }
  // Item i did not go where its scan chose (it was alone in its cluster): no bound is known.
  void forget(int i) { lower_[i] = 0.0; }

 private:
  enum class Mode { none, record, prove };
  double fromdistance(double distance) const;
  double toroot(double distance) const;

  const Items& items_;
  int nclusters_;
  double g_, h_;
  bool known_ = false;  // lower_ holds bounds for the centroids before update()
  Mode mode_ = Mode::none;
  Scratch<double> lower_;  // per item: bound on sqrt(distance) to every other centroid
  Scratch<double> shift_;  // per cluster: bound on how far its centroid moved, in the metric
  double largest_ = 0.0, nextlargest_ = 0.0;  // the two largest shifts
  int atlargest_ = -1;
  int rows_;
  double** previous_ = nullptr;  // the centroids before update(), and their mask
  int** previousmask_ = nullptr;
};

// The items of one job of phase A (see choose): a whole number of kBlocks.
constexpr int kGrain = kBlock * 64;
inline int ngrains(int nitems) { return nitems / kGrain + (nitems % kGrain != 0); }

// Phase A's result for every item (room for nitems each): the cluster the item goes to unless it
// is alone in its own, and the distance that then enters the total. With movers (room for nitems)
// and nmovers (room for ngrains(nitems)), phase A also lists for each job's kGrain items, from
// the job's first item on, the items whose choice is another cluster than their own, in item
// order, and how many they are; settle then needs to visit no other item when they are few.
struct Choices {
  int* nearest;
  double* best;
  int* movers = nullptr;
  int* nmovers = nullptr;
};

// A reassignment sweep of the working partition work, whose member counts are counts, under the
// centroids in table, in three steps: choose, then settle, then sweeptotal. Distances come from
// the unit kernel when unit is not null, else from measure; bounds may be null.
//
// choose: phase A, on the team's threads: every item's choice, into choices. With pending (the
// choices of the last sweep, settled), one thread meanwhile sums that sweep's total into
// *pendingtotal, so that the total costs no time of its own.
void choose(const Items& items, DistanceMeasure measure, const CentroidTable& table,
            const UnitKernel* unit, Bounds* bounds, int nclusters, const int work[],
            Choices choices, const Choices* pending, double* pendingtotal, common::Team& team);
// settle: phase B, on the calling thread, every item in order: an item alone in its cluster
// stays there and is left out of the total (its choices.nearest becomes -1); every other item
// moves to its choice. work and counts follow every move; on return changed[j] tells whether
// the members of cluster j changed. When phase A listed the movers and they are fewer than the
// smallest member count less one, no cluster can come down to a single member in this sweep:
// then every mover moves and no item is left out, and only the movers are visited.
void settle(int nitems, int nclusters, Bounds* bounds, int work[], int counts[], Choices choices,
            unsigned char changed[]);
// The total of a settled sweep: the distances of the items not left out, added in item order.
double sweeptotal(int nitems, const Choices& choices);
// The three steps together on one thread, a few hundred items at a time while they are at hand,
// gathering the kernel's sums of the partition the sweep leaves (see UnitKernel::addsums): the
// same operations in the same order. Returns the total.
double sweepgathering(const Items& items, UnitKernel& unit, Bounds* bounds, int nclusters,
                      int work[], int counts[], Choices choices, unsigned char changed[]);

}  // namespace cluster

#endif
