// kmeans.h: what the files of kcluster share: the data of a call, the centroid table of an
// iteration and the unit kernel of its distances.
#ifndef CLUSTER_KMEANS_H
#define CLUSTER_KMEANS_H

#include <cstddef>

#include "internal.h"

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
// The items are packed by dimension (padded to whole blocks with zeros) and the centroids by
// dimension too, so that one loaded value serves several independent sums.
class UnitKernel {
 public:
  UnitKernel(const Items& items, int nclusters);
  UnitKernel(const UnitKernel&) = delete;
  UnitKernel& operator=(const UnitKernel&) = delete;
  // False when memory ran out.
  explicit operator bool() const { return packed_ && columns_ && members_; }

  // sums[j][d] = the sum of the values at d of the members of cluster j in work, in increasing
  // item order, for the dimensions d0 .. d1-1 and every cluster j.
  void sums(const int work[], double** sums, int d0, int d1) const;
  // Takes the centroids (row j: centroid j, every cell present) for the distances that follow;
  // counts tells which clusters have members.
  void setcentroids(double** centroids, const int counts[]);
  // out[b * (j1 - j0) + j - j0] = the distance of item i0 + b to centroid j, for b < kBlock and
  // j0 <= j < j1 with j1 - j0 <= kCentroidChunk. i0 is a multiple of kBlock.
  void block(int i0, int j0, int j1, double out[]) const;
  // The distance of item i to centroid j.
  double one(int i, int j) const;

 private:
  double** data_;
  double** centroids_ = nullptr;  // as setcentroids took them
  int nitems_, ndims_, nclusters_;
  std::size_t stride_;           // values per dimension of the packed items
  Scratch<double> packed_;       // the items by dimension
  Scratch<double> columns_;      // the centroids by dimension, nclusters per dimension
  Scratch<unsigned char> members_;  // per cluster: whether it has members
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

  // The centroids of work, whose member counts are counts. With a unit kernel the means are its
  // sums, and the kernel takes the new centroids.
  void compute(const int work[], const int counts[], UnitKernel* unit);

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

}  // namespace cluster

#endif
