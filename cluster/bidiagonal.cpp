// The Householder reduction of bidiagonal.h. For i = 0 .. n-1, with l = i + 1:
// - column step: scale and s over column i, its Householder vector, then for every column
//   j = l .. n-1 the inner product of column j with column i (rows i .. m-1, in row order), and
//   column j gains that sum / h times column i;
// - row step (i < n - 1): scale and s over row i, its Householder vector e, then every row
//   j = l .. m-1 gains (row j . row i over columns l .. n-1) times e.
// Participant p owns rows rows_[p] .. rows_[p + 1] - 1; the rows above i take no part in index i,
// so the participants whose rows all lie above i are done, and the owner of row i is the first of
// those left. Index i meets the others at three points, each a counter that its writer releases
// after the values it covers:
// - published_: every owner copies its entries of column i to column_[i % 2]; every participant
//   then sums the whole column itself (scale and s), in row order, to the same bits;
// - gathered_: the sums of one block of columns, passed on in row order, the last owner's block
//   final (and divided by h) for everyone's scatter;
// - rowready_: the owner of row i publishes the row and its vector for everyone's row step.
// A participant reaches index i + 1's copy of column i + 1 only after every participant has read
// the sums, the row and column i of index i, so one buffer of each suffices (two for the
// columns, which a participant whose index has no column transformation may still be reading).
#include "bidiagonal.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "internal.h"
#include "lanes.h"
#include "lockstep.h"
#include "parallel.h"
#include "targetclones.h"

namespace cluster {
namespace {

void waitfor(const std::atomic<long>& counter, long target) {
  for (int turn = 0; counter.load(std::memory_order_acquire) < target;) common::relax(turn);
}

// The end of the blocks b .. of this index that counter (blocks counted from base) shows ready,
// once it shows at least block b: at most nblocks.
int readyblocks(const std::atomic<long>& counter, long base, int b, int nblocks) {
  long ready = counter.load(std::memory_order_acquire);
  for (int turn = 0; ready <= base + b; ready = counter.load(std::memory_order_acquire))
    common::relax(turn);
  return static_cast<int>(std::min<long>(ready - base, nblocks));
}

// The column transformation over rows first .. last-1 and columns j0 .. j1-1, whose
// coefficients are the rows' entries of column c (outside j0 .. j1-1). gather: out[j] is in[j]
// (0 where in is null) plus, in row order, entry c times entry j of every row, two rows per
// pass. scatter: entry j of every row gains f[j] times its entry c.
CLUSTER_TARGET_CLONES
void gather(double** rows, int first, int last, int c, int j0, int j1, const double* in,
            double* __restrict out) {
  for (int j = j0; j < j1; j++) out[j] = in ? in[j] : 0.0;
  int k = first;
  for (; k + 1 < last; k += 2) {
    const double* __restrict r0 = rows[k];
    const double* __restrict r1 = rows[k + 1];
    const double a0 = r0[c], a1 = r1[c];
    for (int j = j0; j < j1; j++) out[j] = (out[j] + a0 * r0[j]) + a1 * r1[j];
  }
  if (k < last) {
    const double* __restrict r0 = rows[k];
    const double a0 = r0[c];
    for (int j = j0; j < j1; j++) out[j] += a0 * r0[j];
  }
}

CLUSTER_TARGET_CLONES
void scatter(double** rows, int first, int last, int c, int j0, int j1,
             const double* __restrict f) {
  for (int k = first; k < last; k++) {
    double* __restrict row = rows[k];
    const double bk = row[c];
    for (int j = j0; j < j1; j++) row[j] = row[j] + f[j] * bk;
  }
}

// The row transformation on rows first .. last-1: row k gains (row k . row over columns l .. n-1)
// times e. Rows are independent; each inner product adds its terms in column order. Eight rows at
// a time, four to a vector, one lane each: their entries come four columns at a time and are
// turned so that a vector holds one column of four rows, and the two vectors of sums overlap
// their chains of additions; the eight rows are then updated while they are in the cache.
CLUSTER_TARGET_CLONES
void transformrows(double** u, int first, int last, int l, int n, const double* __restrict row,
                   const double* __restrict e) {
  double dots[2 * lanes];
  for (int k = first; k < last; k += 2 * lanes) {
    const int count = std::min(2 * lanes, last - k);
    const double* const* r = u + k;
    if (count == 2 * lanes) {
      quad s0 = {0, 0, 0, 0}, s1 = {0, 0, 0, 0};
      int j = l;
      for (; j + lanes <= n; j += lanes) {
        quad c0[lanes], c1[lanes];
        transposefour(r, j, c0);
        transposefour(r + lanes, j, c1);
        for (int t = 0; t < lanes; t++) {
          s0 += c0[t] * row[j + t];
          s1 += c1[t] * row[j + t];
        }
      }
      for (; j < n; j++) {
        const quad c0 = {r[0][j], r[1][j], r[2][j], r[3][j]};
        const quad c1 = {r[4][j], r[5][j], r[6][j], r[7][j]};
        s0 += c0 * row[j];
        s1 += c1 * row[j];
      }
      storequad(dots, s0);
      storequad(dots + lanes, s1);
    } else {
      for (int q = 0; q < count; q++) {
        double s = 0;
        for (int j = l; j < n; j++) s += r[q][j] * row[j];
        dots[q] = s;
      }
    }
    for (int q = 0; q < count; q++) {
      double* __restrict target = u[k + q];
      const double d = dots[q];
      for (int j = l; j < n; j++) target[j] = target[j] + d * e[j];
    }
  }
}

// The sum of (x[k] / scale)^2 over k = 0 .. count-1, in that order. The quotients come a chunk at
// a time, so that their divisions overlap instead of waiting in the chain of additions.
CLUSTER_TARGET_CLONES
double scaledsquares(const double* x, int count, double scale) {
  constexpr int kChunk = 64;
  double quotients[kChunk];
  double s = 0;
  for (int k0 = 0; k0 < count; k0 += kChunk) {
    const int size = std::min(kChunk, count - k0);
    for (int k = 0; k < size; k++) quotients[k] = x[k0 + k] / scale;
    for (int k = 0; k < size; k++) s += quotients[k] * quotients[k];
  }
  return s;
}

// The width of the blocks of columns passed from owner to owner, for count columns and active
// participants: about as many blocks as participants, in whole cache lines of sums (multiples of
// 8 columns, at multiples of the width); 0 for one block of every column. Every block costs each
// participant a transfer of its sums between caches, and every participant beyond the first
// delays the last block by one: both count alike.
int blockwidth(int count, int active) {
  if (active == 1) return 0;
  const int width = (count / active + 7) / 8 * 8;
  return std::max(width, 8);
}

// Columns in whole lines, so that buffers with different writers share no line.
int padded(int n) { return (n + kLine - 1) / kLine * kLine; }

}  // namespace

std::size_t Bidiagonalization::size(int m, int n, int parts) {
  return kLine + (2 * parts + 2) * static_cast<std::size_t>(padded(n)) +
         2 * static_cast<std::size_t>(m);
}

Bidiagonalization::Bidiagonalization(double** u, int m, int n, double w[], double e[],
                                     double* storage, int parts)
    : u_(u), m_(m), n_(n), w_(w), e_(e), parts_(parts) {
  for (int p = 0; p <= parts; p++) rows_[p] = common::share(0, m, p, parts).begin;
  rows_[parts] = m;
  sums_[0] = ontoline(storage);
  for (int p = 1; p < parts; p++) sums_[p] = sums_[p - 1] + padded(n);
  local_[0] = sums_[parts - 1] + padded(n);
  for (int p = 1; p < parts; p++) local_[p] = local_[p - 1] + padded(n);
  row_ = local_[parts - 1] + padded(n);
  vector_ = row_ + padded(n);
  column_[0] = vector_ + padded(n);
  column_[1] = column_[0] + m;
}

void Bidiagonalization::run(int p) {
  if (p >= parts_) return;
  const int begin = rows_[p], end = rows_[p + 1];
  if (p == 0) e_[0] = 0;
  for (int k = begin; k < end; k++) column_[0][k] = u_[k][0];
  published_[p].value.store(0, std::memory_order_release);
  long blocks = 0;
  for (int i = 0; i < n_; i++) {
    const int first = std::max(i, begin);
    if (first >= end) return;  // every row of this participant lies above i
    const std::optional<bool> rowreduced = columnstep(i, p, first, end, blocks);
    if (i < n_ - 1) rowstep(i, p, first, end, rowreduced);
  }
}

int Bidiagonalization::owner(int row) const {
  int q = 0;
  while (rows_[q + 1] <= row) q++;
  return q;
}

std::optional<bool> Bidiagonalization::columnstep(int i, int p, int first, int last,
                                                  long& blocks) {
  double** const u = u_;
  const int m = m_, n = n_, l = i + 1;
  const int q = owner(i);
  for (int o = q; o < parts_; o++)
    if (o != p) waitfor(published_[o].value, i);
  const double* column = column_[i % 2];
  double scale = 0;
  for (int k = i; k < m; k++) scale += std::fabs(column[k]);
  double g = 0;
  std::optional<bool> rowreduced;
  if (!negligiblescale(scale)) {
    const double s = scaledsquares(column + i, m - i, scale);
    const double f = column[i] / scale;
    g = -sign(f) * std::sqrt(s);
    const double h = f * g - s;
    for (int k = first; k < last; k++) u[k][i] = u[k][i] / scale;
    if (p == q) u[i][i] = f - g;
    if (i < n - 1) {
      const int lastpart = parts_ - 1;
      const int width = blockwidth(n - l, parts_ - q);
      const int base = width ? l - l % width : l;
      const int nblocks = width ? (n - base + width - 1) / width : 1;
      const double* in = p > q ? sums_[p - 1] : nullptr;
      double* out = sums_[p];
      double* local = local_[p];
      double* final = sums_[lastpart];
      // The first column of block b (b = nblocks: n).
      const auto columnof = [=](int b) {
        return b == 0 ? l : b == nblocks ? n : base + b * width;
      };
      // The first owner hands its sums on block by block; every other takes at once all the
      // blocks that its predecessor has finished, so that their sums arrive together.
      for (int b = 0; b < nblocks;) {
        const int end = p > q ? readyblocks(gathered_[p - 1].value, blocks, b, nblocks) : b + 1;
        const int j0 = columnof(b), j1 = columnof(end);
        gather(u, first, last, i, j0, j1, in, local);
        if (p == lastpart)
          for (int j = j0; j < j1; j++) out[j] = local[j] / h;
        else
          std::copy(local + j0, local + j1, out + j0);
        gathered_[p].value.store(blocks + end, std::memory_order_release);
        b = end;
      }
      // The owner of row i scatters that row first and publishes its row step, so that the
      // others start on theirs while it scatters the rest of its rows.
      const int top = p == q ? first + 1 : first;
      for (int b = 0; b < nblocks;) {
        const int end =
            p != lastpart ? readyblocks(gathered_[lastpart].value, blocks, b, nblocks) : nblocks;
        scatter(u, first, p == q ? top : last, i, columnof(b), columnof(end), final);
        b = end;
      }
      if (p == q) {
        rowreduced = reducerow(i);
        scatter(u, top, last, i, l, n, final);
      }
      blocks += nblocks;
    }
    for (int k = first; k < last; k++) u[k][i] = scale * u[k][i];
  }
  if (p == q) w_[i] = scale * g;
  return rowreduced;
}

// The owner's part of the row step: row i's Householder vector, published with the row.
// Returns whether the row takes a transformation.
bool Bidiagonalization::reducerow(int i) {
  const int n = n_, l = i + 1;
  double* row = u_[i];
  double scale = 0, g = 0;
  for (int k = l; k < n; k++) scale += std::fabs(row[k]);
  const bool transformed = !negligiblescale(scale);
  if (transformed) {
    for (int k = l; k < n; k++) row[k] = row[k] / scale;
    double s = 0;
    for (int k = l; k < n; k++) s += row[k] * row[k];
    const double f = row[l];
    g = -sign(f) * std::sqrt(s);
    const double h = f * g - s;
    row[l] = f - g;
    for (int k = l; k < n; k++) {
      vector_[k] = row[k] / h;
      row_[k] = row[k];
    }
  }
  rowtransformed_ = transformed;  // before the release below, for every participant's row step
  rowready_.value.store(l, std::memory_order_release);
  if (transformed)
    for (int k = l; k < n; k++) row[k] = scale * row[k];
  e_[l] = scale * g;
  return transformed;
}

void Bidiagonalization::rowstep(int i, int p, int first, int last,
                                std::optional<bool> reduced) {
  const int l = i + 1;
  bool transformed;
  if (reduced) {
    transformed = *reduced;
  } else if (p == owner(i)) {
    transformed = reducerow(i);
  } else {
    waitfor(rowready_.value, l);
    transformed = rowtransformed_;
  }
  const int top = std::max(l, first);
  if (transformed) transformrows(u_, top, last, l, n_, row_, vector_);
  double* column = column_[l % 2];
  for (int k = top; k < last; k++) column[k] = u_[k][l];
  published_[p].value.store(l, std::memory_order_release);
}

}  // namespace cluster
