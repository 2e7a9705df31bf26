// The singular value decomposition A = U diag(w) V^T of an m x n matrix, m >= n, by the
// Golub-Reinsch algorithm: Householder reduction to upper bidiagonal form, accumulation of the
// right-hand and left-hand transformations, then implicitly shifted QR sweeps with Givens
// rotations, at most 30 per singular value. U overwrites A; the values are not sorted.
//
// Every value is computed by the operations of the plain algorithm in their order; only
// independent work is regrouped, and that is what lets every step run on a team of threads:
// - the reduction gives each participant a range of rows for all its indices (bidiagonal.h).
// - the accumulations update independent columns, each inner product summing its terms in row
//   order. They work on U and V held four columns to a vector (the transposes in RowBlocks), so
//   that every participant owns whole blocks of columns, contiguous in memory, from the first
//   index to the last; the Householder vectors they read are copies taken after the reduction.
// - the QR sweeps depend on w and e only: one participant runs them and records their rotations
//   (rotations.h), starting while the others run the accumulations; the others then apply them
//   to groups of rows of U and V, held four rows to a vector, in the recorded order, a few
//   batches behind, each group's batches taken in turn by whichever worker gets to them.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "bidiagonal.h"
#include "internal.h"
#include "lockstep.h"
#include "parallel.h"
#include "rotations.h"
#include "targetclones.h"

namespace cluster {
namespace {

using common::Lockstep;
using common::Share;
using common::share;

// The work, in entries copied, that pays for one more participant in the copy of the Householder
// vectors: smaller work has fewer participants, down to one.
constexpr long long kStepWork = 8192;

int participants(long long work, int size) {
  const long long parts = work / kStepWork;
  return parts < 1 ? 1 : parts < size ? static_cast<int>(parts) : size;
}

// One QR iteration at a time, resumable: the diagonalization of the bidiagonal form (w, e),
// recording the rotations it applies to U and to V.
class Diagonalization {
 public:
  // The form as the reduction leaves it is copied into w and e (both n doubles) at the first
  // run, so that the accumulations may go on reading it meanwhile.
  Diagonalization(int n, const double diagonal[], const double superdiagonal[], double w[],
                  double e[], int* ierr)
      : n_(n), k_(n - 1), diagonal_(diagonal), superdiagonal_(superdiagonal), w_(w), e_(e),
        ierr_(ierr) {}
  // Runs iterations while both logs have room for one more; true once every value is done. The
  // first call takes the form and its tolerance, so the reduction must be complete by then.
  bool run(RotationLog& ulog, RotationLog& vlog);

 private:
  bool negligible(double q) const { return tolerance_ + std::fabs(q) == tolerance_; }
  void iterate(RotationLog& ulog, RotationLog& vlog);

  int n_, k_, its_ = 0;
  const double* diagonal_;
  const double* superdiagonal_;
  double* w_;
  double* e_;
  int* ierr_;
  double tolerance_ = 0;  // T, the largest |w[i]| + |e[i]|, once started_
  bool started_ = false;
};

bool Diagonalization::run(RotationLog& ulog, RotationLog& vlog) {
  if (!started_) {
    std::copy(diagonal_, diagonal_ + n_, w_);
    std::copy(superdiagonal_, superdiagonal_ + n_, e_);
    for (int i = 0; i < n_; i++)
      tolerance_ = std::max(tolerance_, std::fabs(w_[i]) + std::fabs(e_[i]));
    started_ = true;
  }
  while (k_ >= 0) {
    // An iteration records at most n rotations of a cancellation and n - 1 of a sweep.
    if (!ulog.room(2 * n_) || !vlog.room(2 * n_)) return false;
    iterate(ulog, vlog);
  }
  return true;
}

// One iteration for value k: split, cancel, test for convergence, or sweep once.
void Diagonalization::iterate(RotationLog& ulog, RotationLog& vlog) {
  double* w = w_;
  double* e = e_;
  const int k = k_;
  // Splitting: e[l] negligible, or w[l-1] negligible and e[l] to be cancelled. e[0] is 0, so
  // index 0 always splits; it is taken as such without a test, so that a tolerance that is not a
  // number never carries the search below index 0.
  int l = k;
  bool cancel = false;
  for (; l > 0; l--) {
    if (negligible(e[l])) break;
    if (negligible(w[l - 1])) {
      cancel = true;
      break;
    }
  }
  if (cancel) {
    double c = 0, s = 1;
    for (int i = l; i <= k; i++) {
      const double f = s * e[i];
      e[i] = c * e[i];
      if (negligible(f)) break;
      const double g = w[i];
      const double h = std::sqrt(f * f + g * g);
      w[i] = h;
      c = g / h;
      s = -f / h;
      ulog.rotate(l - 1, i, c, s);
    }
  }

  double z = w[k];
  if (l == k) {
    if (z < 0) {
      w[k] = -z;
      vlog.negate(k);
    }
    k_--;
    its_ = 0;
    return;
  }
  if (its_ == 30) {
    *ierr_ = k;
    k_--;
    its_ = 0;
    return;
  }
  its_++;

  // Shift from the bottom 2 x 2 minor.
  double x = w[l];
  double y = w[k - 1];
  double g = e[k - 1];
  double h = e[k];
  double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
  g = std::sqrt(f * f + 1);
  f = ((x - z) * (x + z) + h * (y / (f + sign(f) * g) - h)) / x;

  // The sweep: rotation i1 - l of V in (cv, sv), of U in (cu, su).
  double *cv, *sv, *cu, *su;
  vlog.sweep(l, k, &cv, &sv);
  ulog.sweep(l, k, &cu, &su);
  double c = 1, s = 1;
  for (int i1 = l; i1 < k; i1++) {
    const int i = i1 + 1;
    g = e[i];
    y = w[i];
    h = s * g;
    g = c * g;
    z = std::sqrt(f * f + h * h);
    e[i1] = z;
    c = f / z;
    s = h / z;
    f = x * c + g * s;
    g = g * c - x * s;
    h = y * s;
    y = y * c;
    cv[i1 - l] = c;
    sv[i1 - l] = s;
    z = std::sqrt(f * f + h * h);
    w[i1] = z;
    if (z != 0) {
      c = f / z;
      s = h / z;
    }
    f = c * g + s * y;
    x = c * y - s * g;
    cu[i1 - l] = c;
    su[i1 - l] = s;
  }
  e[l] = 0;
  e[k] = f;
  w[k] = x;
}

// The rotations that one batch holds, at most: enough for a few sweeps, so that an applier
// takes a batch, and the recorder hands one on, once every few sweeps and not at every one.
int logcapacity(int n) { return 4 * n; }

// The batches that the recorder may run ahead of the slowest group of rows: it records batch b
// into slot b % kSlots once every group has applied batch b - kSlots. A few, so that it starts
// during the accumulations, and so that a group can lag the two batches that let another worker
// take it over.
constexpr int kSlots = 4;

// What the participants of one call share. The QR phase has one recorder, participant 0, which
// alone writes w, e and ierr and fills the slots of rotations, and the appliers, the workers
// (the participants from firstworker on), which apply every batch to the groups of rows of U and
// V that they own. The workers also run the accumulations, while the recorder records. Every
// other value has one writer per step, and steps are separated by Lockstep::wait.
struct Factorization {
  int m, n;
  double** u;
  double* w;
  double** v;
  // The bidiagonal form as the reduction leaves it, which the accumulations read; the
  // diagonalization works on w and on e, which starts as a copy of superdiagonal.
  double* diagonal;
  double* superdiagonal;
  double* e;
  RowBlocks ucolumns, vcolumns;  // U and V during the accumulations, by blocks of columns
  // U and V during the QR phase, by blocks of rows. Before that, during the accumulations, the
  // storage of ublocks holds the Householder columns of the reduction and that of vblocks the
  // right-hand Householder vectors.
  RowBlocks ublocks, vblocks;
  RotationLog ulog[kSlots], vlog[kSlots];
  Diagonalization diagonalization;
  Bidiagonalization reduction;
  Lockstep lockstep;  // every participant
  // The recorder records while the others work when there are three participants or more; with
  // fewer, participant 0 is a worker too and records between batches that it applies.
  int firstworker;
  Lockstep workers;  // the participants from firstworker on
  // The batches recorded, with kFinal added once the last one is; the groups that have applied
  // the batches of each slot, counted over every batch that it held.
  static constexpr int kFinal = 1 << 30;
  std::atomic<int> recorded{0};
  common::LineCount<int> applied[kSlots]{};
  // The rows of U and V in groups of kGroup blocks, the unit that a batch is applied to: groups
  // 0 .. ugroups-1 of U, then those of V. For group g: claimed[g], the batches that someone has
  // taken on to apply (each batch of each group is taken once, in order, by a compare-exchange);
  // done[g], the batches applied to it (-1 until its rows are packed); owner[g], the worker that
  // takes its batches as they come. A worker that finds nothing to do takes over a group that
  // lags two batches or more, so that a worker whose processor is slower, or shared with other
  // work, sheds rows instead of holding everyone up.
  static constexpr int kGroup = 4;
  // The tasks of the accumulations: kChunk blocks of columns each; the next one to take.
  static constexpr int kChunk = 4;
  std::atomic<int> nexttask{0};
  int ugroups = 0, ngroups = 0;
  int* claimed = nullptr;
  int* done = nullptr;
  int* owner = nullptr;

  // Offsets of vector i: column i rows i .. m-1, and row i columns i+1 .. n-1.
  std::size_t leftat(int i) const {
    return static_cast<std::size_t>(i) * m - static_cast<std::size_t>(i) * (i - 1) / 2;
  }
  std::size_t rightat(int i) const {
    return static_cast<std::size_t>(i) * (n - 1) - static_cast<std::size_t>(i) * (i - 1) / 2;
  }
};

// Copies the Householder vectors that the accumulations read: column i of the reduced u (rows
// i .. m-1) for the left-hand one, and for the right-hand one v's column i as the plain step
// forms it, (u[i][j] / u[i][l]) / g with g = e[i + 1].
void copyvectors(Factorization& f, int p) {
  const int m = f.m, n = f.n;
  const Share indices =
      share(0, n, p, participants(static_cast<long long>(m) * n, f.workers.size()));
  for (int i = indices.begin; i < indices.end; i++) {
    double* left = f.ublocks.values + f.leftat(i);
    for (int k = i; k < m; k++) left[k - i] = f.u[k][i];
    const int l = i + 1;
    const double g = l < n ? f.superdiagonal[l] : 0;
    if (g != 0) {
      double* right = f.vblocks.values + f.rightat(i);
      for (int j = l; j < n; j++) right[j - l] = (f.u[i][j] / f.u[i][l]) / g;
    }
  }
}

// One column transformation on the blocks of columns first .. last-1 of t, whose columns below
// c0 are left alone: column j gains f_j times b(k) in rows k = top .. bottom-1, where f_j is
// what finish(sum, f) makes of the inner product of column j with a(k) over rows k = from ..
// bottom-1, summed in row order. (Vectors pass by reference: see lanes.h.) Four blocks at a
// time overlap four chains of sums.
template <int Q, class A, class B, class Finish>
[[gnu::always_inline]] inline void transformblocks(double* const base[Q], int lane0, int from,
                                                   int top, int bottom, A a, B b, Finish finish) {
  quad sum[Q] = {};
  for (int k = from; k < bottom; k++) {
    const double ak = a(k);
    for (int q = 0; q < Q; q++) {
      quad x;
      loadquad(x, base[q] + static_cast<std::size_t>(k) * lanes);
      sum[q] += ak * x;
    }
  }
  quad factor[Q];
  for (int q = 0; q < Q; q++) finish(sum[q], factor[q]);
  if (lane0 > 0) {  // only for Q = 1: the block that holds column c0 and columns below it
    for (int k = top; k < bottom; k++) {
      double* x = base[0] + static_cast<std::size_t>(k) * lanes;
      const double bk = b(k);
      for (int r = lane0; r < lanes; r++) x[r] = x[r] + factor[0][r] * bk;
    }
    return;
  }
  for (int k = top; k < bottom; k++) {
    const double bk = b(k);
    for (int q = 0; q < Q; q++) {
      double* x = base[q] + static_cast<std::size_t>(k) * lanes;
      quad y;
      loadquad(y, x);
      storequad(x, y + factor[q] * bk);
    }
  }
}

template <class A, class B, class Finish>
[[gnu::always_inline]] inline void transformcolumns(const RowBlocks& t, int first, int last,
                                                    int c0, int from, int top, int bottom, A a,
                                                    B b, Finish finish) {
  int block = first;
  if (block < last && lanes * block < c0) {
    double* const base[1] = {t.at(block, 0)};
    transformblocks<1>(base, c0 - lanes * block, from, top, bottom, a, b, finish);
    block++;
  }
  for (; block + 4 <= last; block += 4) {
    double* const base[4] = {t.at(block, 0), t.at(block + 1, 0), t.at(block + 2, 0),
                             t.at(block + 3, 0)};
    transformblocks<4>(base, 0, from, top, bottom, a, b, finish);
  }
  for (; block < last; block++) {
    double* const base[1] = {t.at(block, 0)};
    transformblocks<1>(base, 0, from, top, bottom, a, b, finish);
  }
}

// Step 2: accumulates the right-hand transformations into v, held by columns, on the blocks of
// columns mine, which start as zeros.
CLUSTER_TARGET_CLONES
void accumulateright(Factorization& f, Share mine) {
  const int n = f.n;
  const RowBlocks& v = f.vcolumns;
  const int c0 = lanes * mine.begin, c1 = std::min(n, lanes * mine.end);
  for (int i = n - 1; i >= 0; i--) {
    const int l = i + 1;
    if (i < n - 1) {
      if (f.superdiagonal[l] != 0 && std::max(l, c0) < c1) {
        const double* ui = f.u[i];
        const double* vector = f.vblocks.values + f.rightat(i);
        transformcolumns(v, std::max(mine.begin, l / lanes), mine.end, l, l, l, n,
                         [ui](int k) { return ui[k]; },
                         [vector, l](int k) { return vector[k - l]; },
                         [](const quad& s, quad& factor) { factor = s; });
      }
      for (int j = std::max(l, c0); j < c1; j++) v.at(j / lanes, i)[j % lanes] = 0;
      if (i >= c0 && i < c1)
        for (int j = l; j < n; j++) v.at(i / lanes, j)[i % lanes] = 0;
    }
    if (i >= c0 && i < c1) v.at(i / lanes, i)[i % lanes] = 1;
  }
}

// Step 3: accumulates the left-hand transformations into U, held by columns, on the blocks of
// columns mine, which start as zeros.
CLUSTER_TARGET_CLONES
void accumulateleft(Factorization& f, Share mine) {
  const int m = f.m, n = f.n;
  const RowBlocks& u = f.ucolumns;
  const int c0 = lanes * mine.begin, c1 = std::min(n, lanes * mine.end);
  for (int i = n - 1; i >= 0; i--) {
    const int l = i + 1;
    const double g = f.diagonal[i];
    const double* vector = f.ublocks.values + f.leftat(i);
    const bool owni = i >= c0 && i < c1;
    for (int j = std::max(l, c0); j < c1; j++) u.at(j / lanes, i)[j % lanes] = 0;
    double* ui = owni ? u.at(i / lanes, 0) + i % lanes : nullptr;  // column i, stride lanes
    if (g != 0) {
      if (std::max(l, c0) < c1) {
        const double pivot = vector[0];
        transformcolumns(u, std::max(mine.begin, l / lanes), mine.end, l, l, i, m,
                         [vector, i](int k) { return vector[k - i]; },
                         [vector, i](int k) { return vector[k - i]; },
                         [pivot, g](const quad& s, quad& factor) { factor = (s / pivot) / g; });
      }
      if (owni)
        for (int j = i; j < m; j++) ui[static_cast<std::size_t>(j) * lanes] = vector[j - i] / g;
    } else if (owni) {
      for (int j = i; j < m; j++) ui[static_cast<std::size_t>(j) * lanes] = 0;
    }
    if (owni) ui[static_cast<std::size_t>(i) * lanes] = ui[static_cast<std::size_t>(i) * lanes] + 1;
  }
}

// Steps 2 and 3 in tasks of kChunk blocks of columns of U or of V, each independent of the others
// from the first index to the last, that the workers take in turn: those of U from its last
// columns (which take part in the most indices) to its first, then those of V likewise, the
// costliest first, so that a worker that takes longer over one is made up for by the others.
void accumulate(Factorization& f) {
  const int chunks =
      (RowBlocks::blockcount(f.n) + Factorization::kChunk - 1) / Factorization::kChunk;
  for (int t; (t = f.nexttask.fetch_add(1, std::memory_order_relaxed)) < 2 * chunks;) {
    const bool left = t < chunks;
    const RowBlocks& columns = left ? f.ucolumns : f.vcolumns;
    const int first = Factorization::kChunk * (left ? chunks - 1 - t : 2 * chunks - 1 - t);
    const Share blocks{first, std::min(first + Factorization::kChunk, columns.nblocks)};
    std::fill(columns.at(blocks.begin, 0), columns.at(blocks.end, 0), 0.0);
    if (left)
      accumulateleft(f, blocks);
    else
      accumulateright(f, blocks);
  }
}

// Step 4. The blocks of rows of group g in its matrix, and the matrix.
Share groupblocks(const Factorization& f, int g, const RowBlocks** rows) {
  const bool left = g < f.ugroups;
  *rows = left ? &f.ublocks : &f.vblocks;
  const int first = Factorization::kGroup * (left ? g : g - f.ugroups);
  return {first, std::min(first + Factorization::kGroup, (*rows)->nblocks)};
}

int loadcount(int* count) { return std::atomic_ref<int>(*count).load(std::memory_order_acquire); }

// Takes batch on group g, if nobody has, and applies it once the previous batch is applied; the
// one who applies the last batch copies the rows back. Returns whether it did.
bool take(Factorization& f, int g, int batch, bool last) {
  int expected = batch;
  if (!std::atomic_ref<int>(f.claimed[g])
           .compare_exchange_strong(expected, batch + 1, std::memory_order_acq_rel))
    return false;
  for (int turn = 0; loadcount(f.done + g) < batch;) common::relax(turn);
  const RowBlocks* rows;
  const Share blocks = groupblocks(f, g, &rows);
  const int slot = batch % kSlots;
  (g < f.ugroups ? f.ulog : f.vlog)[slot].apply(*rows, blocks.begin, blocks.end);
  std::atomic_ref<int>(f.done[g]).store(batch + 1, std::memory_order_release);
  if (last) {
    if (g < f.ugroups)
      unpackrows(f.ublocks, f.u, f.m, blocks.begin, blocks.end);
    else
      unpackrows(f.vblocks, f.v, f.n, blocks.begin, blocks.end);
  }
  return true;
}

// Records the next batch into its slot when every group has applied what the slot held; false
// when that batch is not yet free. *finished: the batch recorded was the last.
bool record(Factorization& f, int batch, bool* finished) {
  const int slot = batch % kSlots;
  if (f.applied[slot].value.load(std::memory_order_acquire) < f.ngroups * (batch / kSlots))
    return false;
  f.ulog[slot].clear();
  f.vlog[slot].clear();
  *finished = f.diagonalization.run(f.ulog[slot], f.vlog[slot]);
  f.recorded.store((batch + 1) | (*finished ? Factorization::kFinal : 0),
                   std::memory_order_release);
  return true;
}

// One step of worker a, whose next batch is *next: its groups' share of that batch once it is
// recorded, or else a lagging group taken over and brought up to date. 1 when it did something,
// 0 when it found nothing to do, -1 when every batch of every group is taken.
int applystep(Factorization& f, int a, int* next) {
  const int state = f.recorded.load(std::memory_order_acquire);
  const int recorded = state & ~Factorization::kFinal;
  const bool final = (state & Factorization::kFinal) != 0;
  if (*next < recorded) {
    const int batch = (*next)++;
    int count = 0;
    for (int g = 0; g < f.ngroups; g++)
      if (loadcount(f.owner + g) == a && take(f, g, batch, final && batch == recorded - 1))
        count++;
    if (count > 0) f.applied[batch % kSlots].value.fetch_add(count, std::memory_order_release);
    return 1;
  }
  // Another worker's group that lags two batches or more, the one that lags most (the last of
  // them: its owner reaches it last).
  int lagging = -1, least = 0;
  for (int g = 0; g < f.ngroups; g++) {
    const int c = loadcount(f.claimed + g);
    if (c >= recorded - 1 || loadcount(f.owner + g) == a) continue;
    if (lagging < 0 || c <= least) {
      lagging = g;
      least = c;
    }
  }
  if (lagging < 0) return final ? -1 : 0;
  std::atomic_ref<int>(f.owner[lagging]).store(a, std::memory_order_release);
  bool took = false;
  for (int c = loadcount(f.claimed + lagging); c < recorded; c = loadcount(f.claimed + lagging))
    if (take(f, lagging, c, final && c == recorded - 1)) {
      f.applied[c % kSlots].value.fetch_add(1, std::memory_order_release);
      took = true;
    }
  return took ? 1 : 0;
}

// The QR phase of participant p: the recorder records every batch and a worker applies them
// (participant 0 alone does both, in turns), each waiting only for the batch or the slot it
// needs.
void diagonalize(Factorization& f, int p) {
  const bool records = p == 0, works = p >= f.firstworker;
  bool recording = records, finished = false;
  int torecord = 0, next = 0;
  for (int turn = 0;;) {
    bool progress = false;
    if (recording && record(f, torecord, &finished)) {
      torecord++;
      recording = !finished;
      progress = true;
    }
    if (works) {
      const int step = applystep(f, p - f.firstworker, &next);
      if (step < 0 && !recording) break;
      progress = progress || step > 0;
    } else if (!recording) {
      break;
    }
    if (progress)
      turn = 0;
    else
      common::relax(turn);
  }
}

// Steps 1 to 4 for participant p: the reduction on every participant, then the workers run the
// accumulations while the recorder starts on the sweeps, and the workers apply them.
void factorize(Factorization& f, int p) {
  f.reduction.run(p);
  f.lockstep.wait();
  if (p < f.firstworker) {
    diagonalize(f, p);
    return;
  }
  const int a = p - f.firstworker;
  copyvectors(f, a);
  f.workers.wait();
  accumulate(f);
  f.workers.wait();
  // The groups that this worker owns at first are packed by it, before anyone applies a batch.
  const Share mine = share(0, f.ngroups, a, f.workers.size());
  for (int g = mine.begin; g < mine.end; g++) {
    const RowBlocks* rows;
    const Share blocks = groupblocks(f, g, &rows);
    packtransposed(g < f.ugroups ? f.ucolumns : f.vcolumns, g < f.ugroups ? f.m : f.n, *rows,
                   blocks.begin, blocks.end);
    std::atomic_ref<int>(f.done[g]).store(0, std::memory_order_release);
  }
  diagonalize(f, p);
}

// Threads for an m x n factorisation: one for every kStepWork entries of the matrix, so that its
// first steps give each of them a full share.
int threadsforsvd(int m, int n) {
  return common::threadsfor(static_cast<std::size_t>(m) * n, 2 * kStepWork);
}

}  // namespace
}  // namespace cluster

void svd(int nrows, int ncols, double** u, double w[], double** v, int* ierr) {
  using namespace cluster;
  const int m = nrows;
  const int n = ncols;
  if (n <= 0) {
    *ierr = 0;
    return;
  }
  if (m < n) {
    *ierr = -2;
    return;
  }
  // The bidiagonal form and the diagonalization's superdiagonal; reduction: what the participants
  // of the reduction share; U and V by blocks of columns for the accumulations and by blocks of
  // rows for the QR phase, whose storage holds the Householder vectors before; the slots of
  // rotations for each of U and V.
  const int threads = threadsforsvd(m, n);
  const int reductionparts = std::min({threads, Bidiagonalization::kMaxParts, m});
  const int capacity = logcapacity(n);
  const std::size_t logsize = RotationLog::size(capacity);
  Scratch<double> form(3 * static_cast<std::size_t>(n));
  Scratch<double> reduction(Bidiagonalization::size(m, n, reductionparts));
  Scratch<double> ucolumns(RowBlocks::size(n, m)), vcolumns(RowBlocks::size(n, n));
  Scratch<double> ublocks(RowBlocks::size(m, n)), vblocks(RowBlocks::size(n, n));
  Scratch<double> logs(logsize <= SIZE_MAX / (2 * kSlots) ? 2 * kSlots * logsize : SIZE_MAX);
  const int kGroup = Factorization::kGroup;
  const int ugroups = (RowBlocks::blockcount(m) + kGroup - 1) / kGroup;
  const int ngroups = ugroups + (RowBlocks::blockcount(n) + kGroup - 1) / kGroup;
  Scratch<int> groups(3 * static_cast<std::size_t>(ngroups));
  if (!form || !reduction || !ucolumns || !vcolumns || !ublocks || !vblocks || !logs || !groups) {
    *ierr = -1;
    return;
  }
  *ierr = 0;
  common::Team team(threads);
  const int firstworker = team.size() > 2 ? 1 : 0;
  double* const diagonal = form.get();
  double* const superdiagonal = diagonal + n;
  double* const e = superdiagonal + n;
  Factorization f{m,
                  n,
                  u,
                  w,
                  v,
                  diagonal,
                  superdiagonal,
                  e,
                  RowBlocks{ucolumns.get(), RowBlocks::blockcount(n), m},
                  RowBlocks{vcolumns.get(), RowBlocks::blockcount(n), n},
                  RowBlocks{ublocks.get(), RowBlocks::blockcount(m), n},
                  RowBlocks{vblocks.get(), RowBlocks::blockcount(n), n},
                  {},
                  {},
                  Diagonalization(n, diagonal, superdiagonal, w, e, ierr),
                  Bidiagonalization(u, m, n, diagonal, superdiagonal, reduction.get(),
                                    std::min(reductionparts, team.size())),
                  Lockstep(team.size()),
                  firstworker,
                  Lockstep(team.size() - firstworker)};
  f.ugroups = ugroups;
  f.ngroups = ngroups;
  f.claimed = groups.get();
  f.done = f.claimed + ngroups;
  f.owner = f.done + ngroups;
  for (int a = 0; a < f.workers.size(); a++) {
    const Share mine = share(0, ngroups, a, f.workers.size());
    for (int g = mine.begin; g < mine.end; g++) {
      f.claimed[g] = 0;
      f.done[g] = -1;
      f.owner[g] = a;
    }
  }
  for (int slot = 0; slot < kSlots; slot++) {
    f.ulog[slot] = RotationLog(logs.get() + 2 * slot * logsize, capacity);
    f.vlog[slot] = RotationLog(logs.get() + (2 * slot + 1) * logsize, capacity);
  }
  team.run(static_cast<std::size_t>(team.size()), 1, [&f](std::size_t p, std::size_t) {
    factorize(f, static_cast<int>(p));
  });
}
