// internal.h: what the library's files share and nobody outside the library sees.
// Everything here is hidden from the shared object; the unit tests reach it through the static
// library built with the allocation hook.
#ifndef CLUSTER_INTERNAL_H
#define CLUSTER_INTERNAL_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "cluster.h"
#include "parallel.h"

namespace cluster {

// The largest double: the total of a partitioning pass before any pass has given one.
constexpr double kNoValue = 1.7976931348623157e308;

// ---- memory (memory.cpp) ----------------------------------------------------------------------
// Every allocation of the library goes through allocate/release. allocate returns null when
// count * size overflows or memory runs out; a zero-byte request still gives a unique block that
// free accepts. The memory is plain malloc memory, so ownership can pass to a caller who frees it.
void* allocate(std::size_t count, std::size_t size);
void* allocatezeroed(std::size_t count, std::size_t size);
void release(void* p);

// Whether a structure of bytes bytes could be held at all: common::fitsinmemory, the bound that
// work growing with the square of the items is checked against before anything is allocated.
bool fitsinmemory(std::uint64_t bytes);

template <class T>
T* allocatearray(std::size_t count) {
  return static_cast<T*>(allocate(count, sizeof(T)));
}

// Owns one scratch array and releases it on scope exit (the library never throws, so this is the
// only path out of a scope besides return).
template <class T>
class Scratch {
 public:
  explicit Scratch(std::size_t count) : p_(allocatearray<T>(count)) {}
  // Takes ownership of an array that the library allocated (null allowed).
  static Scratch adopt(T* owned) { return Scratch(owned, 0); }
  ~Scratch() { release(p_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  explicit operator bool() const { return p_ != nullptr; }
  T* get() const { return p_; }
  T& operator[](std::size_t i) const { return p_[i]; }
  // Hands the array over to the caller; the owner then holds nothing.
  T* take() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  Scratch(T* owned, int) : p_(owned) {}
  T* p_;
};

// The doubles of a cache line.
constexpr int kLine = 64 / sizeof(double);

// The first cache-line boundary at or after p, which memory from malloc reaches within kLine - 1
// doubles: arrays placed from it, in whole lines, that different threads write share no line.
inline double* ontoline(double* p) {
  const std::uintptr_t bytes = 64, at = reinterpret_cast<std::uintptr_t>(p);
  return p + (bytes - at % bytes) % bytes / sizeof(double);
}

// A scratch array that only some configurations of a call need: it holds null, and nothing is
// allocated, when need is false.
template <class T>
Scratch<T> scratchif(bool need, std::size_t count) {
  return need ? Scratch<T>(count) : Scratch<T>::adopt(nullptr);
}

#ifdef CLUSTER_ALLOC_HOOK
// Test-only: the allocation numbered fail_at (counted from 1 since the last reset) returns null.
// fail_at 0 fails nothing. live counts the blocks allocated and not yet released by the library.
// The counts are atomic: the threads of one call allocate concurrently. memorylimit, when not 0,
// is a pretended usable memory in bytes that fitsinmemory also applies.
struct AllocHook {
  std::atomic<long> fail_at{0};
  std::atomic<long> count{0};
  std::atomic<long> live{0};
  std::atomic<std::uint64_t> memorylimit{0};
};
AllocHook& allochook();
#endif

// ---- addressing -------------------------------------------------------------------------------
// Dimension dim of item item: row item, column dim with transpose 0; row dim, column item otherwise.
// Serves data, mask and centroid matrices alike.
template <class T>
inline T& cell(T** matrix, int item, int dim, int transpose) {
  return transpose ? matrix[dim][item] : matrix[item][dim];
}

// ---- distance measures (distances.cpp, ranking.cpp) -------------------------------------------
// One signature for all eight measures: compares item index1 of data1 with item index2 of data2
// over the dimensions present in both masks. With transpose 0 items are rows, else columns.
using DistanceMeasure = double (*)(int ndims, double** data1, double** data2, int** mask1,
                                   int** mask2, const double weight[], int index1, int index2,
                                   int transpose);

double euclid(int ndims, double** data1, double** data2, int** mask1, int** mask2,
              const double weight[], int index1, int index2, int transpose);
double cityblock(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                 const double weight[], int index1, int index2, int transpose);
double correlation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                   const double weight[], int index1, int index2, int transpose);
double acorrelation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                    const double weight[], int index1, int index2, int transpose);
double ucorrelation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                    const double weight[], int index1, int index2, int transpose);
double uacorrelation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                     const double weight[], int index1, int index2, int transpose);
double spearman(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                const double weight[], int index1, int index2, int transpose);
double kendall(int ndims, double** data1, double** data2, int** mask1, int** mask2,
               const double weight[], int index1, int index2, int transpose);

// The measure for a metric code; every code outside the table gives euclid. Never null.
DistanceMeasure setmetric(char metric);

// ---- the unit case (fastdistance.cpp) ---------------------------------------------------------
// The rows per block when a test of every value of a matrix runs on a team (see everyrow).
constexpr std::size_t kTestRows = 4096;
// Whether test(r) holds for every row r of 0 .. nrows-1; with a team, blocks of kTestRows rows
// are tested on its threads (every block is tested, and the answer is the same).
template <class Test>
bool everyrow(int nrows, common::Team* team, const Test& test) {
  const auto rows = [&](std::size_t r0, std::size_t r1) {
    for (std::size_t r = r0; r < r1; r++)
      if (!test(static_cast<int>(r))) return false;
    return true;
  };
  if (nrows <= 0) return true;
  return team ? team->run(nrows, kTestRows, rows) : rows(0, nrows);
}
// Whether every value of an nrows x ncols data matrix is present (no mask entry is 0); with a
// team, blocks of kTestRows rows are tested on its threads.
bool allpresent(int nrows, int ncols, int** mask, common::Team* team = nullptr);
// The unit case: at least one item and one dimension, every value present and every weight
// exactly 1. The fast loops serve only this case; each caller states beside this test the
// further conditions of its own loop (its measures, its orientation).
bool unitcase(int nrows, int ncols, int** mask, const double weight[], int transpose,
              common::Team* team = nullptr);

// ---- full-mask distances (fastdistance.cpp) ---------------------------------------------------
// Many distances at once, with exactly the bits that the measure gives pair by pair: for euclid,
// cityblock and the four correlations in the unit case, and for spearman with every value
// present.
class FastDistances {
 public:
  FastDistances() = default;
  ~FastDistances();
  FastDistances(const FastDistances&) = delete;
  FastDistances& operator=(const FastDistances&) = delete;

  // Whether the fast loops serve this measure, mask and weights: the closed-form measures in the
  // unit case, and spearman with every value present (it ignores the weights).
  static bool applies(DistanceMeasure measure, int nrows, int ncols, int** mask,
                      const double weight[], int transpose);
  // Packs the items; false when memory runs out (the destructor still releases what was taken).
  bool prepare(DistanceMeasure measure, int nrows, int ncols, double** data, int transpose);
  // Fills rows 1 .. nitems-1 of a distance matrix: entry j of row i is the distance of item i
  // (first) and item j (second).
  void matrix(double** matrix) const;
  // out[j] = distance of item i (first) and item j (second) for j = 0 .. i-1.
  void row(int i, double out[]) const;
  // The distance of items i and j from the sum that their tile gathered.
  double finish(double sum, int i, int j) const;

 private:
  void pack(int k, int d, double value);
  bool prepareranks(double** data, int transpose);

  DistanceMeasure measure_ = nullptr;
  int nitems_ = 0, ndims_ = 0;
  std::size_t panelsize_ = 0;
  double* packed_ = nullptr;
  double* sums_ = nullptr;  // per item: Sx, Sxx, Vx (correlations; spearman keeps only Sxx)
};

// ---- ranking (ranking.cpp) --------------------------------------------------------------------
// The order of sort(): -1, 0 or +1 by values[a] and values[b]; NaN orders after every number and
// equal to NaN (a strict weak ordering).
int compare(const double values[], int a, int b);

// Newly allocated ranks (0-based, ties averaged) of n values, or null when memory runs out or
// n is less than 1. The caller releases it.
double* getrank(int n, const double values[]);

// ---- data matrix with mask (datamask.cpp) -----------------------------------------------------
// Allocates an nrows x ncols data matrix and mask matrix (rows uninitialised) and returns 1. On
// failure returns 0 with nothing left allocated: the out-parameters are untouched when a row-pointer
// array failed (or a size is negative) and set to null when a row failed.
int makedatamask(int nrows, int ncols, double*** pdata, int*** pmask);
// Frees what makedatamask(nrows, ...) made: every mask row then data row, then both arrays.
void freedatamask(int nrows, double** data, int** mask);

// ---- distance matrix (distancematrix.cpp) -----------------------------------------------------
// Frees a distance matrix of nitems items as distancematrix lays it out: rows 1 .. nitems-1 (each
// an allocation or null), then the row-pointer array; row 0 is not read.
void freedistancematrix(double** matrix, int nitems);

// ---- random numbers (random.cpp) --------------------------------------------------------------
// One draw of the library's generator: a double strictly between 0 and 1.
double uniform();
// A random partition of nitems items into nclusters non-empty clusters, 1 <= nclusters <= nitems.
void randomassign(int nclusters, int nitems, int ids[]);

// ---- centroids (centroids.cpp) ----------------------------------------------------------------
// The per-dimension mean (median) of every cluster; cdata and cmask are written in full. ids must
// lie in 0 .. nclusters-1. Only the medians need scratch: room for nitems doubles, in which they
// gather the values of one cell.
void getclustermeans(int nclusters, int nrows, int ncols, double** data, int** mask,
                     const int ids[], double** cdata, int** cmask, int transpose);
void getclustermedians(int nclusters, int nrows, int ncols, double** data, int** mask,
                       const int ids[], double** cdata, int** cmask, int transpose,
                       double scratch[]);

// ---- single linkage (singlelinkage.cpp) ------------------------------------------------------
// The single-linkage tree of treecluster's method 's' for nitems >= 2 items (SLINK): distances
// from distmatrix when it is not null (only read), else from the measure of metric once per pair.
// Null when memory runs out, with nothing left allocated.
TreeNode* slink(int nrows, int ncols, double** data, int** mask, const double weight[],
                int transpose, char metric, double** distmatrix);

}  // namespace cluster

#endif
