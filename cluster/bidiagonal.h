// The Householder reduction of svd: an m x n matrix, m >= n, to upper bidiagonal form, in place,
// on one or more participants of a team (common/lockstep.h).
//
// Every participant owns a range of consecutive rows through the whole reduction, so the matrix
// never moves between caches. For each index, the column transformation's sums run down the
// columns in row order: the running sums of a block of columns pass from the owner of one range
// to the owner of the next (a wavefront: while one adds its rows to block b, the next adds its own
// to block b - 1). The row transformation is then local to every owner: it needs only row i,
// which its owner publishes. Every value is computed by the plain operations in their plain
// order; only who computes it changes, so the result does not depend on the participants.
#ifndef CLUSTER_BIDIAGONAL_H
#define CLUSTER_BIDIAGONAL_H

#include <atomic>
#include <cstddef>
#include <optional>

#include "lockstep.h"

namespace cluster {

// +1 for f >= 0, -1 below: the sign of the Householder steps and of the shifts of the sweeps.
inline double sign(double f) { return f >= 0 ? 1.0 : -1.0; }

// A column or row whose remaining entries sum in magnitude to less than 2^-990 (about 1e-298) takes
// no Householder transformation, as if it were exactly zero. A rank-deficient matrix decays into
// such subnormal remainders, and transforming them would divide by subnormal numbers: U and V
// would overflow into NaN. Treating them as zero moves the matrix by less than 1e-298.
inline bool negligiblescale(double scale) { return scale < 0x1p-990; }

class Bidiagonalization {
 public:
  // The most participants one reduction takes: every index passes its sums through all of them,
  // so that beyond this the delay of the chain outgrows the work that a participant sheds.
  static constexpr int kMaxParts = 8;

  // The doubles of storage that a reduction of an m x n matrix on parts participants needs.
  static std::size_t size(int m, int n, int parts);

  // Reduces u (m rows, n columns) into the diagonal w and the superdiagonal e (e[0] = 0), with
  // parts participants (1 .. kMaxParts, at most m). storage: size(m, n, parts) doubles.
  Bidiagonalization(double** u, int m, int n, double w[], double e[], double* storage, int parts);
  Bidiagonalization(const Bidiagonalization&) = delete;
  Bidiagonalization& operator=(const Bidiagonalization&) = delete;

  int parts() const { return parts_; }

  // The work of participant p; every participant of 0 .. parts-1 must run it at the same time
  // (others return at once). u, w and e are complete once all have returned.
  void run(int p);

 private:
  using Counter = common::LineCount<long, -1>;

  int owner(int row) const;  // the participant whose rows hold row
  // The column step of index i for participant p. The owner of row i reduces that row as soon as
  // it is final (reducerow); the result then holds what reducerow returned.
  std::optional<bool> columnstep(int i, int p, int first, int last, long& blocks);
  // The row step of index i for participant p; reduced: what the column step returned.
  void rowstep(int i, int p, int first, int last, std::optional<bool> reduced);
  bool reducerow(int i);

  double** u_;
  int m_, n_;
  double* w_;
  double* e_;
  int parts_;
  int rows_[kMaxParts + 1];  // participant p owns rows rows_[p] .. rows_[p + 1] - 1
  // Column i of the matrix as its owners leave it for index i (two, for indices of each parity),
  // the running sums of the column transformation as each participant passes them on, row i
  // and its Householder vector for the rows.
  double* column_[2];
  double* sums_[kMaxParts];
  // Where participant p adds up its sums before it passes them on: a line that another
  // participant has read would have to be taken back at every write.
  double* local_[kMaxParts];
  double* row_;
  double* vector_;
  bool rowtransformed_ = false;  // whether row i takes a transformation (written with rowready_)
  Counter published_[kMaxParts];  // the last index whose column participant p published
  Counter gathered_[kMaxParts];   // the blocks of sums participant p has added its rows to
  Counter rowready_;              // i + 1 once row i and its vector are published
};

}  // namespace cluster

#endif
