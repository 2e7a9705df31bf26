// The rotation log of rotations.h. A log is applied four blocks at a time: those blocks stay in
// the cache through every operation, and a sweep keeps the entry carried from one rotation to the
// next in a register for each of the four, so that four chains of dependent rotations overlap.
#include "rotations.h"

#include <type_traits>

#include "targetclones.h"

namespace cluster {
namespace {

template <int Q>
inline void sweepblocks(const RowBlocks& b, int first, int l, int k, const double c[],
                        const double s[]) {
  quad p[Q];
  for (int q = 0; q < Q; q++) loadquad(p[q], b.at(first + q, l));
  for (int i1 = l; i1 < k; i1++) {
    const double ci = c[i1 - l], si = s[i1 - l];
    for (int q = 0; q < Q; q++) {
      quad next;
      loadquad(next, b.at(first + q, i1 + 1));
      storequad(b.at(first + q, i1), p[q] * ci + next * si);
      p[q] = next * ci - p[q] * si;
    }
  }
  for (int q = 0; q < Q; q++) storequad(b.at(first + q, k), p[q]);
}

template <int Q>
inline void rotateblocks(const RowBlocks& b, int first, int a, int z, double c, double s) {
  for (int q = 0; q < Q; q++) {
    quad ya, za;
    loadquad(ya, b.at(first + q, a));
    loadquad(za, b.at(first + q, z));
    storequad(b.at(first + q, a), ya * c + za * s);
    storequad(b.at(first + q, z), za * c - ya * s);
  }
}

template <int Q>
inline void negateblocks(const RowBlocks& b, int first, int col) {
  for (int q = 0; q < Q; q++) {
    quad x;
    loadquad(x, b.at(first + q, col));
    storequad(b.at(first + q, col), -x);
  }
}

}  // namespace

static_assert(sizeof(quad) == lanes * sizeof(double), "a block column is one vector");

void packtransposed(const RowBlocks& t, int nrows, const RowBlocks& b, int first, int last) {
  for (int block = first; block < last; block++)
    for (int j = 0; j < b.ncols; j++) {
      double* out = b.at(block, j);
      for (int r = 0; r < lanes; r++) {
        const int row = lanes * block + r;
        out[r] = row < nrows ? t.at(j / lanes, row)[j % lanes] : 0.0;
      }
    }
}

void unpackrows(const RowBlocks& b, double** rows, int nrows, int first, int last) {
  for (int block = first; block < last; block++)
    for (int r = 0; r < lanes && lanes * block + r < nrows; r++) {
      double* row = rows[lanes * block + r];
      for (int j = 0; j < b.ncols; j++) row[j] = b.at(block, j)[r];
    }
}

// One operation takes as much room as two doubles; the cosines and sines one double each.
std::size_t RotationLog::size(int capacity) {
  static_assert(sizeof(Operation) <= 2 * sizeof(double), "an operation fits in two doubles");
  return 4 * static_cast<std::size_t>(capacity);
}

RotationLog::RotationLog(double* storage, int capacity)
    : ops_(reinterpret_cast<Operation*>(storage)),
      c_(storage + 2 * static_cast<std::size_t>(capacity)),
      s_(c_ + capacity),
      capacity_(capacity) {}

void RotationLog::sweep(int l, int k, double** c, double** s) {
  ops_[nops_++] = Operation{kSweep, l, k, nrotations_};
  *c = c_ + nrotations_;
  *s = s_ + nrotations_;
  nrotations_ += k - l;
}

void RotationLog::rotate(int a, int z, double c, double s) {
  ops_[nops_++] = Operation{kPair, a, z, nrotations_};
  c_[nrotations_] = c;
  s_[nrotations_++] = s;
}

void RotationLog::negate(int col) { ops_[nops_++] = Operation{kNegate, col, col, nrotations_}; }

// The operations of a log on blocks first .. last-1. (Internal, so that its versions and their
// chooser stay out of the library's exported symbols.)
namespace {

CLUSTER_TARGET_CLONES
void applyoperations(const RotationLog::Operation* ops, int nops, const double* c, const double* s,
                     const RowBlocks& b, int first, int last) {
  const auto run = [&](auto group, int block) {
    constexpr int Q = decltype(group)::value;
    for (int o = 0; o < nops; o++) {
      const RotationLog::Operation& op = ops[o];
      switch (op.kind) {
        case RotationLog::kSweep:
          sweepblocks<Q>(b, block, op.a, op.z, c + op.at, s + op.at);
          break;
        case RotationLog::kPair:
          rotateblocks<Q>(b, block, op.a, op.z, c[op.at], s[op.at]);
          break;
        case RotationLog::kNegate:
          negateblocks<Q>(b, block, op.a);
          break;
      }
    }
  };
  int block = first;
  for (; block + 4 <= last; block += 4) run(std::integral_constant<int, 4>{}, block);
  for (; block < last; block++) run(std::integral_constant<int, 1>{}, block);
}

}  // namespace

void RotationLog::apply(const RowBlocks& b, int first, int last) const {
  applyoperations(ops_, nops_, c_, s_, b, first, last);
}

}  // namespace cluster
