// The rotations of rotations.h on rows held four to a vector. A sweep keeps the entry carried
// from one rotation to the next in a register and runs four blocks side by side, so that four
// chains of dependent rotations overlap.
#include "rotations.h"

#include <cstring>

#include "targetclones.h"

namespace cluster {
namespace {

// Columns of a block are only 8-byte aligned: loads and stores go through memcpy. (Vectors pass
// by reference: see lanes.h.)
inline void load(quad& q, const double* p) { std::memcpy(&q, p, sizeof q); }

inline void store(double* p, const quad& q) { std::memcpy(p, &q, sizeof q); }

template <int Q>
inline void rotateblocks(const RowBlocks& b, int first, int l, int k, const double c[],
                         const double s[]) {
  quad p[Q];
  for (int q = 0; q < Q; q++) load(p[q], b.at(first + q, l));
  for (int i1 = l; i1 < k; i1++) {
    const double ci = c[i1], si = s[i1];
    for (int q = 0; q < Q; q++) {
      quad next;
      load(next, b.at(first + q, i1 + 1));
      store(b.at(first + q, i1), p[q] * ci + next * si);
      p[q] = next * ci - p[q] * si;
    }
  }
  for (int q = 0; q < Q; q++) store(b.at(first + q, k), p[q]);
}

}  // namespace

static_assert(sizeof(quad) == lanes * sizeof(double), "a block column is one vector");

void packrows(double** rows, int nrows, const RowBlocks& b) {
  for (int block = 0; block < b.nblocks; block++)
    for (int r = 0; r < lanes; r++) {
      const int row = lanes * block + r;
      for (int j = 0; j < b.ncols; j++) b.at(block, j)[r] = row < nrows ? rows[row][j] : 0.0;
    }
}

void unpackrows(const RowBlocks& b, double** rows, int nrows) {
  for (int row = 0; row < nrows; row++)
    for (int j = 0; j < b.ncols; j++) rows[row][j] = b.at(row / lanes, j)[row % lanes];
}

CLUSTER_TARGET_CLONES
void rotatesweep(const RowBlocks& b, int first, int last, int l, int k, const double c[],
                 const double s[]) {
  int block = first;
  for (; block + 4 <= last; block += 4) rotateblocks<4>(b, block, l, k, c, s);
  for (; block < last; block++) rotateblocks<1>(b, block, l, k, c, s);
}

void rotatepair(const RowBlocks& b, int a, int z, double c, double s) {
  for (int block = 0; block < b.nblocks; block++) {
    quad ya, za;
    load(ya, b.at(block, a));
    load(za, b.at(block, z));
    store(b.at(block, a), ya * c + za * s);
    store(b.at(block, z), za * c - ya * s);
  }
}

void negatecolumn(const RowBlocks& b, int col) {
  for (int block = 0; block < b.nblocks; block++) {
    quad x;
    load(x, b.at(block, col));
    store(b.at(block, col), -x);
  }
}

}  // namespace cluster
