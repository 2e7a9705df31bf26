// The singular value decomposition A = U diag(w) V^T of an m x n matrix, m >= n, by the
// Golub-Reinsch algorithm: Householder reduction to upper bidiagonal form, accumulation of the
// right-hand and left-hand transformations, then implicitly shifted QR sweeps with Givens
// rotations, at most 30 per singular value. U overwrites A; the values are not sorted.
//
// The order of the floating-point operations is that of the plain algorithm. Two reorderings of
// independent work keep every result bit for bit: the column transformations gather the inner
// products of all columns in one pass over the rows (each product still sums its terms in row
// order), and a QR sweep computes its rotations first, which depend only on w and e, and then
// applies them to copies of U and V held in blocks of rows (rotations.h), each row seeing the
// same rotations in the same order.
#include <algorithm>
#include <cmath>

#include "internal.h"
#include "rotations.h"
#include "targetclones.h"

namespace cluster {
namespace {

double sign(double f) { return f >= 0 ? 1.0 : -1.0; }

// The column transformations of steps 1 to 3 work on whole rows: for every column j = l .. n-1,
// sum[j] is an inner product over rows first .. last-1 that gather adds up in row order, two
// rows per pass; scatter then adds f[j] * b(k) to entry j of every row k. The columns are
// independent of one another, and the coefficients a(k), b(k) lie outside columns l .. n-1, so
// gathering them all in one pass gives each column exactly its plain sums.
template <class Coefficient>
void gather(double** rows, int first, int last, int l, int n, Coefficient a,
            double* __restrict sum) {
  for (int j = l; j < n; j++) sum[j] = 0;
  int k = first;
  for (; k + 1 < last; k += 2) {
    const double a0 = a(k), a1 = a(k + 1);
    const double* __restrict r0 = rows[k];
    const double* __restrict r1 = rows[k + 1];
    for (int j = l; j < n; j++) sum[j] = (sum[j] + a0 * r0[j]) + a1 * r1[j];
  }
  if (k < last) {
    const double a0 = a(k);
    const double* __restrict r0 = rows[k];
    for (int j = l; j < n; j++) sum[j] += a0 * r0[j];
  }
}

template <class Coefficient>
void scatter(double** rows, int first, int last, int l, int n, const double* __restrict f,
             Coefficient b) {
  for (int k = first; k < last; k++) {
    double* __restrict row = rows[k];
    const double bk = b(k);
    for (int j = l; j < n; j++) row[j] = row[j] + f[j] * bk;
  }
}

// The row transformation of step 1 on rows l .. m-1: row j gains (row j . row i over columns
// l .. n-1) times e. Rows are independent; four inner products at once overlap their chains.
CLUSTER_TARGET_CLONES
void transformrows(double** u, int m, int n, int i, const double e[]) {
  const int l = i + 1;
  const double* __restrict row = u[i];
  int j = l;
  for (; j + 3 < m; j += 4) {
    double* __restrict t0 = u[j];
    double* __restrict t1 = u[j + 1];
    double* __restrict t2 = u[j + 2];
    double* __restrict t3 = u[j + 3];
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int k = l; k < n; k++) {
      s0 += t0[k] * row[k];
      s1 += t1[k] * row[k];
      s2 += t2[k] * row[k];
      s3 += t3[k] * row[k];
    }
    for (int k = l; k < n; k++) {
      t0[k] = t0[k] + s0 * e[k];
      t1[k] = t1[k] + s1 * e[k];
      t2[k] = t2[k] + s2 * e[k];
      t3[k] = t3[k] + s3 * e[k];
    }
  }
  for (; j < m; j++) {
    double* __restrict target = u[j];
    double t = 0;
    for (int k = l; k < n; k++) t += target[k] * row[k];
    for (int k = l; k < n; k++) target[k] = target[k] + t * e[k];
  }
}

// A column or row whose remaining entries sum in magnitude to less than 2^-990 (about 1e-298) takes
// no Householder transformation, as if it were exactly zero. A rank-deficient matrix decays into
// such subnormal remainders, and transforming them would divide by subnormal numbers: U and V
// would overflow into NaN. Treating them as zero moves the matrix by less than 1e-298.
inline bool negligiblescale(double scale) { return scale < 0x1p-990; }

// Step 1: reduces u to upper bidiagonal form: diagonal in w, superdiagonal in e (e[0] = 0).
// Returns the tolerance T, the largest |w[i]| + |e[i]|.
CLUSTER_TARGET_CLONES
double bidiagonalize(double** u, int m, int n, double w[], double e[], double sum[]) {
  double g = 0, scale = 0, tolerance = 0;
  for (int i = 0; i < n; i++) {
    const int l = i + 1;
    e[i] = scale * g;
    g = 0;
    double s = 0;
    scale = 0;
    for (int k = i; k < m; k++) scale += std::fabs(u[k][i]);
    if (!negligiblescale(scale)) {
      for (int k = i; k < m; k++) {
        u[k][i] = u[k][i] / scale;
        s += u[k][i] * u[k][i];
      }
      const double f = u[i][i];
      g = -sign(f) * std::sqrt(s);
      const double h = f * g - s;
      u[i][i] = f - g;
      if (i < n - 1) {
        const auto columni = [u, i](int k) { return u[k][i]; };
        gather(u, i, m, l, n, columni, sum);
        for (int j = l; j < n; j++) sum[j] = sum[j] / h;
        scatter(u, i, m, l, n, sum, columni);
      }
      for (int k = i; k < m; k++) u[k][i] = scale * u[k][i];
    }
    w[i] = scale * g;

    g = 0;
    scale = 0;
    if (i < n - 1) {
      double* row = u[i];
      s = 0;
      for (int k = l; k < n; k++) scale += std::fabs(row[k]);
      if (!negligiblescale(scale)) {
        for (int k = l; k < n; k++) {
          row[k] = row[k] / scale;
          s += row[k] * row[k];
        }
        const double f = row[l];
        g = -sign(f) * std::sqrt(s);
        const double h = f * g - s;
        row[l] = f - g;
        for (int k = l; k < n; k++) e[k] = row[k] / h;
        transformrows(u, m, n, i, e);
        for (int k = l; k < n; k++) row[k] = scale * row[k];
      }
    }
    tolerance = std::max(tolerance, std::fabs(w[i]) + std::fabs(e[i]));
  }
  return tolerance;
}

// Step 2: accumulates the right-hand transformations, stored in the rows of u above the
// superdiagonal, into v. g is the scale of the row transformation of row i (e[i + 1]).
CLUSTER_TARGET_CLONES
void accumulateright(double** u, double** v, int n, const double e[], double sum[]) {
  double g = 0;
  int l = n;
  for (int i = n - 1; i >= 0; i--) {
    if (i < n - 1) {
      if (g != 0) {
        for (int j = l; j < n; j++) v[j][i] = (u[i][j] / u[i][l]) / g;
        gather(v, l, n, l, n, [u, i](int k) { return u[i][k]; }, sum);
        scatter(v, l, n, l, n, sum, [v, i](int k) { return v[k][i]; });
      }
      for (int j = l; j < n; j++) {
        v[i][j] = 0;
        v[j][i] = 0;
      }
    }
    v[i][i] = 1;
    g = e[i];
    l = i;
  }
}

// Step 3: accumulates the left-hand transformations in place, turning u into U.
CLUSTER_TARGET_CLONES
void accumulateleft(double** u, int m, int n, const double w[], double sum[]) {
  for (int i = n - 1; i >= 0; i--) {
    const int l = i + 1;
    const double g = w[i];
    for (int j = l; j < n; j++) u[i][j] = 0;
    if (g != 0) {
      if (i < n - 1) {
        const auto columni = [u, i](int k) { return u[k][i]; };
        gather(u, l, m, l, n, columni, sum);
        for (int j = l; j < n; j++) sum[j] = (sum[j] / u[i][i]) / g;
        scatter(u, i, m, l, n, sum, columni);
      }
      for (int j = i; j < m; j++) u[j][i] = u[j][i] / g;
    } else {
      for (int j = i; j < m; j++) u[j][i] = 0;
    }
    u[i][i] = u[i][i] + 1;
  }
}

// The rotations of one QR sweep: for V in (cv, sv), for U in (cu, su).
struct Sweep {
  double* cv;
  double* sv;
  double* cu;
  double* su;
};

// Step 4: diagonalizes the bidiagonal form (w, e) by QR sweeps, rotating U and V along.
void diagonalize(const RowBlocks& u, const RowBlocks& v, int n, double w[], double e[],
                 double tolerance, const Sweep& r, int* ierr) {
  const auto negligible = [tolerance](double q) { return tolerance + std::fabs(q) == tolerance; };
  for (int k = n - 1; k >= 0; k--) {
    for (int its = 0;; its++) {
      // Splitting: e[l] negligible, or w[l-1] negligible and e[l] to be cancelled. e[0] is 0,
      // so index 0 always splits; it is taken as such without a test, so that a tolerance that
      // is not a number never carries the search below index 0.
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
          rotatepair(u, l - 1, i, c, s);
        }
      }

      double z = w[k];
      if (l == k) {
        if (z < 0) {
          w[k] = -z;
          negatecolumn(v, k);
        }
        break;
      }
      if (its == 30) {
        *ierr = k;
        break;
      }

      // Shift from the bottom 2 x 2 minor.
      double x = w[l];
      double y = w[k - 1];
      double g = e[k - 1];
      double h = e[k];
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
      g = std::sqrt(f * f + 1);
      f = ((x - z) * (x + z) + h * (y / (f + sign(f) * g) - h)) / x;

      // The sweep: the recurrence first, then the rotations it produced, row by row.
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
        r.cv[i1] = c;
        r.sv[i1] = s;
        z = std::sqrt(f * f + h * h);
        w[i1] = z;
        if (z != 0) {
          c = f / z;
          s = h / z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        r.cu[i1] = c;
        r.su[i1] = s;
      }
      rotatesweep(v, 0, v.nblocks, l, k, r.cv, r.sv);
      rotatesweep(u, 0, u.nblocks, l, k, r.cu, r.su);
      e[l] = 0;
      e[k] = f;
      w[k] = x;
    }
  }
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
  // e: the superdiagonal; sum: inner products of steps 1 to 3; the rotations of one sweep; U and
  // V in blocks of rows for the QR phase.
  Scratch<double> e(n), sum(n), cv(n), sv(n), cu(n), su(n);
  Scratch<double> ublocks(RowBlocks::size(m, n)), vblocks(RowBlocks::size(n, n));
  if (!e || !sum || !cv || !sv || !cu || !su || !ublocks || !vblocks) {
    *ierr = -1;
    return;
  }
  *ierr = 0;
  const double tolerance = bidiagonalize(u, m, n, w, e.get(), sum.get());
  accumulateright(u, v, n, e.get(), sum.get());
  accumulateleft(u, m, n, w, sum.get());
  const RowBlocks ub{ublocks.get(), RowBlocks::blockcount(m), n};
  const RowBlocks vb{vblocks.get(), RowBlocks::blockcount(n), n};
  packrows(u, m, ub);
  packrows(v, n, vb);
  diagonalize(ub, vb, n, w, e.get(), tolerance, Sweep{cv.get(), sv.get(), cu.get(), su.get()},
              ierr);
  unpackrows(ub, u, m);
  unpackrows(vb, v, n);
}
