// Plane rotations applied to the rows of a matrix held `lanes` rows to a vector: the QR sweeps of
// svd rotate every row of U and V by the same sequence of rotations, so rows are independent and
// one vector operation serves `lanes` of them. Every operation does to each lane exactly what the
// one-row arithmetic does to that row, so every row gets the bits of the plain loop.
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

// Copies rows 0 .. nrows-1 of a row-pointer matrix into blocks, and back.
void packrows(double** rows, int nrows, const RowBlocks& b);
void unpackrows(const RowBlocks& b, double** rows, int nrows);

// The rotations (c[i1], s[i1]) for i1 = l .. k-1, in this order, on blocks first .. last-1: with p
// and q the entries of columns i1 and i1 + 1, p becomes p*c + q*s and q becomes q*c - p*s.
void rotatesweep(const RowBlocks& b, int first, int last, int l, int k, const double c[],
                 const double s[]);

// One rotation of columns a and z of every row: y, x become y*c + x*s and x*c - y*s.
void rotatepair(const RowBlocks& b, int a, int z, double c, double s);

// Negates column col of every row.
void negatecolumn(const RowBlocks& b, int col);

}  // namespace cluster

#endif
