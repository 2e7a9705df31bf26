// Plane rotations applied to the rows of a matrix held `lanes` rows to a vector. The QR sweeps of
// svd rotate every row of U and V by the same sequence of rotations, which depends on the
// bidiagonal form only: the sequence is recorded once (RotationLog) and then applied to any set
// of rows, so rows are independent, and one vector operation serves `lanes` of them. Every
// operation does to each lane exactly what the one-row arithmetic does to that row, in the order
// recorded, so every row gets the bits of the plain loop whoever applies it and in what pieces.
#ifndef CLUSTER_ROTATIONS_H
#define CLUSTER_ROTATIONS_H

#include <cstddef>
#include <cstdint>

#include "lanes.h"

namespace cluster {

// A matrix of nrows x ncols in blocks of `lanes` rows: rows lanes*b .. lanes*b + lanes-1 form
// block b, and column j of block b is `lanes` consecutive doubles whose entry r belongs to row
// lanes*b + r. Lanes past the last row hold zeros; they are rotated along and never copied back.
struct RowBlocks {
  double* values;  // RowBlocks::size(nrows, ncols) doubles, owned by the caller
  int nblocks;
  int ncols;

  static int blockcount(int nrows) { return nrows / lanes + (nrows % lanes != 0); }
  // The doubles that a matrix of nrows x ncols takes; SIZE_MAX, which no allocation grants, when
  // that count does not fit in size_t (a 32-bit build).
  static std::size_t size(int nrows, int ncols) {
    const unsigned long long count =
        static_cast<unsigned long long>(blockcount(nrows)) * lanes * static_cast<unsigned>(ncols);
    return count > SIZE_MAX / sizeof(double) ? SIZE_MAX : static_cast<std::size_t>(count);
  }
  double* at(int block, int col) const {
    return values + (static_cast<std::size_t>(block) * ncols + col) * lanes;
  }
};

// Copies the rows of blocks first .. last-1 to a row-pointer matrix of nrows rows.
void unpackrows(const RowBlocks& b, double** rows, int nrows, int first, int last);
// Copies the rows of blocks first .. last-1 from t, the matrix of nrows rows transposed in blocks
// (block c holds its columns lanes*c .. lanes*c + lanes-1, t.at(c, row) that row of them).
void packtransposed(const RowBlocks& t, int nrows, const RowBlocks& b, int first, int last);

// A sequence of operations on the columns of every row, in the order recorded:
// - a sweep over columns l .. k: the rotations (c[t], s[t]), t = 0 .. k-l-1, in this order, the
//   one of index t on columns l + t and l + t + 1: with p and q their entries, p becomes
//   p*c + q*s and q becomes q*c - p*s;
// - one rotation of columns a and z: y and x, their entries, become y*c + x*s and x*c - y*s;
// - the negation of one column.
// The log holds up to `capacity` rotations and as many operations; its storage comes from the
// caller (RotationLog::size doubles).
class RotationLog {
 public:
  static std::size_t size(int capacity);
  RotationLog(double* storage, int capacity);
  RotationLog() = default;  // holds nothing until a log with storage is assigned to it

  void clear() { nops_ = nrotations_ = 0; }
  // Whether count more rotations (and as many operations) fit.
  bool room(int count) const { return nrotations_ + count <= capacity_ && nops_ + count <= capacity_; }

  // Appends a sweep over columns l .. k (l < k) and returns where its k - l cosines and sines go.
  void sweep(int l, int k, double** c, double** s);
  void rotate(int a, int z, double c, double s);
  void negate(int col);

  // Runs every operation of the log, in order, on blocks first .. last-1.
  void apply(const RowBlocks& b, int first, int last) const;

  // One entry of the log.
  enum Kind : int { kSweep, kPair, kNegate };
  struct Operation {
    Kind kind;
    int a, z;  // columns: l and k of a sweep, a and z of one rotation, the negated column
    int at;    // index of its first cosine and sine
  };

 private:
  Operation* ops_ = nullptr;
  double* c_ = nullptr;
  double* s_ = nullptr;
  int capacity_ = 0;
  int nops_ = 0, nrotations_ = 0;
};

}  // namespace cluster

#endif
