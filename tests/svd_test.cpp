// svd: the worked matrices, the factorisation on random matrices, the plain algorithm written out
// step by step and compared bit for bit with the library's reordered one, the same bits at every
// thread count, and the failure paths.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bidiagonal.h"
#include "parallel.h"
#include "testing.h"

namespace {

using testing_support::Matrix;

Matrix filled(int nrows, int ncols, double value) {
  return Matrix(nrows, ncols, std::vector<double>(static_cast<std::size_t>(nrows) * ncols, value));
}

Matrix randommatrix(int m, int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  Matrix a(m, n);
  for (auto& row : a.values)
    for (double& x : row) x = value(rng);
  return a;
}

// The result of one call; w lives in its own allocation so that a read outside it is caught.
struct Result {
  Matrix u, v;
  std::vector<double> w;
  int ierr = 99;
};

Result runsvd(const Matrix& a) {
  Result r{a, filled(a.ncols, a.ncols, -9.0), std::vector<double>(a.ncols, -9.0)};
  svd(a.nrows, a.ncols, r.u.data(), r.w.data(), r.v.data(), &r.ierr);
  return r;
}

void expectsamebits(const Result& r, const Matrix& u, const std::vector<double>& w,
                    const Matrix& v, int ierr) {
  EXPECT_EQ(r.ierr, ierr);
  for (std::size_t j = 0; j < w.size(); j++) ASSERT_TRUE(testing_support::same_bits(r.w[j], w[j])) << j;
  for (int i = 0; i < u.nrows; i++)
    for (int j = 0; j < u.ncols; j++)
      ASSERT_TRUE(testing_support::same_bits(r.u.values[i][j], u.values[i][j])) << i << ", " << j;
  for (int i = 0; i < v.nrows; i++)
    for (int j = 0; j < v.ncols; j++)
      ASSERT_TRUE(testing_support::same_bits(r.v.values[i][j], v.values[i][j])) << i << ", " << j;
}

double sign(double f) { return f >= 0 ? 1.0 : -1.0; }

// The algorithm exactly as documented: every column operation walks its column through the row
// pointers, every rotation goes through all rows before the next is computed.
void plainsvd(int m, int n, double** u, double* w, double** v, int* ierr) {
  std::vector<double> e(n);
  *ierr = 0;
  double g = 0, scale = 0, tst = 0, s = 0, f = 0, h = 0;
  int l = 0;
  for (int i = 0; i < n; i++) {
    l = i + 1;
    e[i] = scale * g;
    g = 0;
    s = 0;
    scale = 0;
    for (int k = i; k < m; k++) scale += std::fabs(u[k][i]);
    if (scale >= 0x1p-990) {  // a smaller remainder counts as zero
      for (int k = i; k < m; k++) {
        u[k][i] = u[k][i] / scale;
        s += u[k][i] * u[k][i];
      }
      f = u[i][i];
      g = -sign(f) * std::sqrt(s);
      h = f * g - s;
      u[i][i] = f - g;
      if (i < n - 1)
        for (int j = l; j < n; j++) {
          s = 0;
          for (int k = i; k < m; k++) s += u[k][i] * u[k][j];
          f = s / h;
          for (int k = i; k < m; k++) u[k][j] = u[k][j] + f * u[k][i];
        }
      for (int k = i; k < m; k++) u[k][i] = scale * u[k][i];
    }
    w[i] = scale * g;
    if (i < n - 1) {
      g = 0;
      s = 0;
      scale = 0;
      for (int k = l; k < n; k++) scale += std::fabs(u[i][k]);
      if (scale >= 0x1p-990) {  // a smaller remainder counts as zero
        for (int k = l; k < n; k++) {
          u[i][k] = u[i][k] / scale;
          s += u[i][k] * u[i][k];
        }
        f = u[i][l];
        g = -sign(f) * std::sqrt(s);
        h = f * g - s;
        u[i][l] = f - g;
        for (int k = l; k < n; k++) e[k] = u[i][k] / h;
        if (l < m)
          for (int j = l; j < m; j++) {
            s = 0;
            for (int k = l; k < n; k++) s += u[j][k] * u[i][k];
            for (int k = l; k < n; k++) u[j][k] = u[j][k] + s * e[k];
          }
        for (int k = l; k < n; k++) u[i][k] = scale * u[i][k];
      }
    } else {
      g = 0;
      scale = 0;
    }
    tst = std::max(tst, std::fabs(w[i]) + std::fabs(e[i]));
  }

  l = n;
  for (int i = n - 1; i >= 0; i--) {
    if (i < n - 1) {
      if (g != 0) {
        for (int j = l; j < n; j++) v[j][i] = (u[i][j] / u[i][l]) / g;
        for (int j = l; j < n; j++) {
          s = 0;
          for (int k = l; k < n; k++) s += u[i][k] * v[k][j];
          for (int k = l; k < n; k++) v[k][j] = v[k][j] + s * v[k][i];
        }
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

  for (int i = n - 1; i >= 0; i--) {
    l = i + 1;
    g = w[i];
    if (i < n - 1)
      for (int j = l; j < n; j++) u[i][j] = 0;
    if (g != 0) {
      if (i < n - 1)
        for (int j = l; j < n; j++) {
          s = 0;
          for (int k = l; k < m; k++) s += u[k][i] * u[k][j];
          f = (s / u[i][i]) / g;
          for (int k = i; k < m; k++) u[k][j] = u[k][j] + f * u[k][i];
        }
      for (int j = i; j < m; j++) u[j][i] = u[j][i] / g;
    } else {
      for (int j = i; j < m; j++) u[j][i] = 0;
    }
    u[i][i] = u[i][i] + 1;
  }

  auto negligible = [tst](double q) { return tst + std::fabs(q) == tst; };
  for (int k = n - 1; k >= 0; k--) {
    int its = 0;
    for (;;) {
      bool cancel = false;
      for (l = k; l >= 0; l--) {
        if (negligible(e[l])) break;
        if (negligible(w[l - 1])) {
          cancel = true;
          break;
        }
      }
      if (cancel) {
        double c = 0;
        s = 1;
        for (int i = l; i <= k; i++) {
          f = s * e[i];
          e[i] = c * e[i];
          if (negligible(f)) break;
          g = w[i];
          h = std::sqrt(f * f + g * g);
          w[i] = h;
          c = g / h;
          s = -f / h;
          for (int j = 0; j < m; j++) {
            const double y = u[j][l - 1];
            const double z = u[j][i];
            u[j][l - 1] = y * c + z * s;
            u[j][i] = z * c - y * s;
          }
        }
      }
      double z = w[k];
      if (l == k) {
        if (z < 0) {
          w[k] = -z;
          for (int j = 0; j < n; j++) v[j][k] = -v[j][k];
        }
        break;
      }
      if (its == 30) {
        *ierr = k;
        break;
      }
      its++;
      double x = w[l];
      double y = w[k - 1];
      g = e[k - 1];
      h = e[k];
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
      g = std::sqrt(f * f + 1);
      f = ((x - z) * (x + z) + h * (y / (f + sign(f) * g) - h)) / x;
      double c = 1;
      s = 1;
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
        for (int j = 0; j < n; j++) {
          const double p = v[j][i1];
          const double q = v[j][i];
          v[j][i1] = p * c + q * s;
          v[j][i] = q * c - p * s;
        }
        z = std::sqrt(f * f + h * h);
        w[i1] = z;
        if (z != 0) {
          c = f / z;
          s = h / z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int j = 0; j < m; j++) {
          const double p = u[j][i1];
          const double q = u[j][i];
          u[j][i1] = p * c + q * s;
          u[j][i] = q * c - p * s;
        }
      }
      e[l] = 0;
      e[k] = f;
      w[k] = x;
    }
  }
}

// Largest deviation of U diag(w) V^T from a, of U^T U and V^T V from the identity.
struct Errors {
  double reconstruction = 0, uorthogonality = 0, vorthogonality = 0;
};

Errors errors(const Matrix& a, const Result& r) {
  const int m = a.nrows, n = a.ncols;
  Errors out;
  for (int i = 0; i < m; i++)
    for (int j = 0; j < n; j++) {
      double sum = 0;
      for (int k = 0; k < n; k++) sum += r.u.values[i][k] * r.w[k] * r.v.values[j][k];
      out.reconstruction = std::max(out.reconstruction, std::fabs(sum - a.values[i][j]));
    }
  for (int p = 0; p < n; p++)
    for (int q = 0; q < n; q++) {
      double uu = 0, vv = 0;
      for (int i = 0; i < m; i++) uu += r.u.values[i][p] * r.u.values[i][q];
      for (int i = 0; i < n; i++) vv += r.v.values[i][p] * r.v.values[i][q];
      const double identity = p == q ? 1.0 : 0.0;
      out.uorthogonality = std::max(out.uorthogonality, std::fabs(uu - identity));
      out.vorthogonality = std::max(out.vorthogonality, std::fabs(vv - identity));
    }
  return out;
}

void expectfactorisation(const Matrix& a, const Result& r) {
  ASSERT_EQ(r.ierr, 0);
  for (double x : r.w) EXPECT_GE(x, 0.0);
  const Errors e = errors(a, r);
  const double tolerance = 1e-13 * (a.nrows + a.ncols);
  EXPECT_LT(e.reconstruction, tolerance);
  EXPECT_LT(e.uorthogonality, tolerance);
  EXPECT_LT(e.vorthogonality, tolerance);
}

TEST(Svd, TwoByOne) {
  const Result r = runsvd(Matrix(2, 1, {3.0, 4.0}));
  EXPECT_EQ(r.ierr, 0);
  EXPECT_NEAR(r.w[0], 5.0, 1e-15);
  EXPECT_NEAR(r.u.values[0][0], -0.6, 1e-15);
  EXPECT_NEAR(r.u.values[1][0], -0.8, 1e-15);
  EXPECT_EQ(r.v.values[0][0], -1.0);
}

TEST(Svd, DiagonalKeepsItsOrderAndSigns) {
  const Result r = runsvd(Matrix(2, 2, {2.0, 0.0, 0.0, -3.0}));
  EXPECT_EQ(r.ierr, 0);
  EXPECT_EQ(r.w, (std::vector<double>{2.0, 3.0}));
  EXPECT_EQ(r.u.values, (std::vector<std::vector<double>>{{-1.0, 0.0}, {0.0, -1.0}}));
  EXPECT_EQ(r.v.values, (std::vector<std::vector<double>>{{-1.0, 0.0}, {0.0, 1.0}}));
}

TEST(Svd, RankDeficientGivesAZeroValue) {
  const Matrix a(3, 2, {1.0, 2.0, 2.0, 4.0, 3.0, 6.0});
  const Result r = runsvd(a);
  EXPECT_NEAR(r.w[0], 0.0, 1e-14);
  EXPECT_NEAR(r.w[1], std::sqrt(70.0), 1e-13);
  expectfactorisation(a, r);
}

TEST(Svd, FactorsEveryShape) {
  struct Shape {
    int m, n;
  };
  const std::vector<Shape> shapes = {{1, 1}, {5, 1}, {2, 2}, {3, 3}, {7, 4},
                                     {10, 10}, {40, 13}, {25, 25}, {60, 30}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.m << " x " << s.n);
    const Matrix a = randommatrix(s.m, s.n, 1000 + s.m * 31 + s.n);
    expectfactorisation(a, runsvd(a));
  }
}

TEST(Svd, ZeroColumnIsFactoredToo) {
  Matrix a = randommatrix(6, 4, 5);
  for (auto& row : a.values) row[1] = 0;
  const Result r = runsvd(a);
  expectfactorisation(a, r);
  int zeros = 0;
  for (double x : r.w) zeros += std::fabs(x) < 1e-14;
  EXPECT_EQ(zeros, 1);
}

// Matrices that exercise every branch: random, with zero columns and rows, rank-deficient,
// repeated and tiny values. The library reorders independent work; every bit must agree.
TEST(Svd, MatchesPlainAlgorithmBitForBit) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> kind(0, 5);
  for (int trial = 0; trial < 66; trial++) {
    // Mostly small shapes; the last six are large enough for every blocked loop of the library.
    const int n = trial < 60 ? 1 + trial % 17 : 40 + trial;
    const int m = trial < 60 ? n + (trial * 7) % 13 : n + 3 * (trial % 4);
    Matrix a = randommatrix(m, n, 500 + trial);
    switch (trial % 6) {
      case 1:  // zero column and zero row
        for (auto& row : a.values) row[trial % n] = 0;
        a.values[trial % m].assign(n, 0.0);
        break;
      case 2:  // rank 2 at most
        for (int i = 0; i < m; i++)
          for (int j = 0; j < n; j++) a.values[i][j] = (i + 1) * (j % 3 == 0 ? 1.0 : -0.5) + (j % 2) * i;
        break;
      case 3:  // few distinct values
        for (auto& row : a.values)
          for (double& x : row) x = kind(rng) - 2;
        break;
      case 4:  // tiny and huge values mixed
        for (auto& row : a.values)
          for (double& x : row) x *= kind(rng) == 0 ? 1e-150 : 1e60;
        break;
      case 5:  // duplicate columns
        for (auto& row : a.values) row[n - 1] = row[0];
        break;
    }
    SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << m << " x " << n);
    Matrix u = a;
    Matrix v = filled(n, n, -9.0);
    std::vector<double> w(n, -9.0);
    int ierr = 99;
    plainsvd(m, n, u.data(), w.data(), v.data(), &ierr);
    expectsamebits(runsvd(a), u, w, v, ierr);
  }
}

// Matrices large enough that every step of the factorisation runs on several threads: the plain
// algorithm's bits at 1, 2, 3 and 8 threads. The shapes cover m > n and m = n, a
// rank-deficient matrix (its QR phase cancels), a matrix with repeated singular values (blocks
// that split apart), one with a zero column and zero row, and a tall one whose few columns are
// one participant's while its rows are everyone's (once more with a NaN, which reaches every
// value and every sweep); widths that are not multiples of four leave partial blocks of columns
// and rows. The zero matrix skips every Householder step and every sweep: the threads still write
// every entry of U and V.
TEST(Svd, SameBitsAtEveryThreadCount) {
  struct Case {
    const char* name;
    int m, n;
  };
  const std::vector<Case> cases = {{"random", 421, 331}, {"square", 364, 364},
                                   {"rank-deficient", 383, 350}, {"repeated values", 364, 364},
                                   {"zero column and row", 370, 355}, {"tall", 20000, 7},
                                   {"tall with NaN", 20000, 7}, {"zero", 333, 301}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix a = randommatrix(c.m, c.n, 77 + c.m);
    const std::string name = c.name;
    if (name == "rank-deficient")
      for (int i = 0; i < c.m; i++)
        for (int j = 0; j < c.n; j++)
          a.values[i][j] = (i % 7 + 1) * (j % 3 == 0 ? 1.0 : -0.5) + (j % 2) * (i % 5);
    if (name == "repeated values")  // copies of one 2 x 2 block on the diagonal: pairs of equal values
      for (int i = 0; i < c.m; i++)
        for (int j = 0; j < c.n; j++)
          a.values[i][j] = i / 2 != j / 2 ? 0.0 : i % 2 == 0 ? (j % 2 == 0 ? 1.0 : 2.0) : (j % 2 == 0 ? 3.0 : 4.0);
    if (name == "zero")
      for (auto& row : a.values) row.assign(c.n, 0.0);
    if (name == "tall with NaN") a.values[c.m / 3][2] = std::numeric_limits<double>::quiet_NaN();
    if (name == "zero column and row") {
      for (auto& row : a.values) row[c.n / 3] = 0;
      a.values[c.m / 2].assign(c.n, 0.0);
    }
    Matrix u = a;
    Matrix v = filled(c.n, c.n, -9.0);
    std::vector<double> w(c.n, -9.0);
    int ierr = 99;
    plainsvd(c.m, c.n, u.data(), w.data(), v.data(), &ierr);
    for (const char* count : {"1", "2", "3", "8"}) {
      SCOPED_TRACE(testing::Message() << count << " threads");
      testing_support::Setting threads("CLUSTER_NUM_THREADS", count);
      expectsamebits(runsvd(a), u, w, v, ierr);
    }
  }
}

// The Householder reduction alone, on as many participants as there are rows (ranges of one
// row, participants whose rows are all done early), on few and on the most it takes: the bits
// of one participant, on random matrices and on ones with zero, tiny (negligible) and NaN
// entries.
TEST(Svd, ReductionGivesTheSameBitsOnEveryNumberOfParticipants) {
  struct Shape {
    int m, n;
  };
  for (const Shape shape : {Shape{1, 1}, Shape{5, 5}, Shape{8, 8}, Shape{8, 3}, Shape{9, 4},
                            Shape{16, 16}, Shape{23, 11}, Shape{70, 45}}) {
    for (int kind = 0; kind < 4; kind++) {
      SCOPED_TRACE(testing::Message() << shape.m << " x " << shape.n << ", kind " << kind);
      Matrix a = randommatrix(shape.m, shape.n, 31 * shape.m + kind);
      if (kind == 1) {  // a zero column and a zero row
        for (auto& row : a.values) row[shape.n / 2] = 0;
        a.values[shape.m / 2].assign(shape.n, 0.0);
      }
      if (kind == 2)  // remainders far below the scale that takes a transformation
        for (int i = 0; i < shape.m; i++)
          for (int j = shape.n / 3; j < shape.n; j++) a.values[i][j] *= 1e-300;
      if (kind == 3) a.values[shape.m - 1][shape.n - 1] = std::numeric_limits<double>::quiet_NaN();
      const auto reduce = [&](int parts, Matrix& u, std::vector<double>& w,
                               std::vector<double>& e) {
        std::vector<double> storage(cluster::Bidiagonalization::size(u.nrows, u.ncols, parts));
        cluster::Bidiagonalization reduction(u.data(), u.nrows, u.ncols, w.data(), e.data(),
                                             storage.data(), parts);
        common::Team team(parts);
        if (team.size() < parts) return false;  // a build without threads
        team.run(static_cast<std::size_t>(parts), 1,
                 [&reduction](std::size_t p, std::size_t) { reduction.run(static_cast<int>(p)); });
        return true;
      };
      Matrix u1 = a;
      std::vector<double> w1(shape.n, -9.0), e1(shape.n, -9.0);
      ASSERT_TRUE(reduce(1, u1, w1, e1));
      for (int parts : {2, 3, 5, cluster::Bidiagonalization::kMaxParts}) {
        if (parts > shape.m) continue;
        SCOPED_TRACE(testing::Message() << parts << " participants");
        Matrix u = a;
        std::vector<double> w(shape.n, -9.0), e(shape.n, -9.0);
        if (!reduce(parts, u, w, e)) continue;
        for (int j = 0; j < shape.n; j++) {
          ASSERT_TRUE(testing_support::same_bits(w[j], w1[j])) << "w " << j;
          ASSERT_TRUE(testing_support::same_bits(e[j], e1[j])) << "e " << j;
        }
        for (int i = 0; i < shape.m; i++)
          for (int j = 0; j < shape.n; j++)
            ASSERT_TRUE(testing_support::same_bits(u.values[i][j], u1.values[i][j])) << i << ", " << j;
      }
    }
  }
}

// Memory that runs out on a call big enough for threads (the sweep runs on all of them and on
// four) leaves everything untouched.
TEST(Svd, FailedAllocationOnThreadsTouchesNothing) {
  const Matrix a = randommatrix(300, 260, 8);
  std::optional<Result> r;
  const long total = testing_support::sweep_allocations([&] { r.emplace(runsvd(a)); }, [&](long k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(r->ierr, -1);
    EXPECT_EQ(r->u.values, a.values);
    EXPECT_EQ(r->w, std::vector<double>(260, -9.0));
    EXPECT_EQ(r->v.values, filled(260, 260, -9.0).values);
  });
  EXPECT_GT(total, 0);
}

// A large rank-deficient matrix: the Householder steps past its rank see remainders that decay
// into subnormal numbers; U and V must still be finite, orthonormal and reproduce the matrix.
TEST(Svd, RankDeficientMatrixKeepsFiniteOrthonormalFactors) {
  for (auto [m, n] : {std::pair{108, 102}, {60, 60}, {130, 97}}) {
    Matrix a = randommatrix(m, n, 1);
    for (int i = 0; i < m; i++)
      for (int j = 0; j < n; j++) a.values[i][j] = (i + 1) * (j % 3 == 0 ? 1.0 : -0.5) + (j % 2) * i;
    const Result r = runsvd(a);
    for (const auto& row : r.u.values)
      for (double x : row) ASSERT_TRUE(std::isfinite(x)) << m << " x " << n;
    for (const auto& row : r.v.values)
      for (double x : row) ASSERT_TRUE(std::isfinite(x)) << m << " x " << n;
    expectfactorisation(a, r);
  }
}

TEST(Svd, NoColumnsComputesNothing) {
  Matrix u(1, 1, {7.0});
  double w = -9.0;
  int ierr = 99;
  svd(1, 0, u.data(), &w, nullptr, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(u.values[0][0], 7.0);
  EXPECT_EQ(w, -9.0);
}

// Rejected before anything is touched, also at sizes that would run on threads.
TEST(Svd, FewerRowsThanColumnsIsRejected) {
  for (auto [m, n] : {std::pair{2, 3}, {299, 300}, {100, 400}}) {
    const Matrix a = randommatrix(m, n, 1);
    for (const char* count : {"1", "8"}) {
      SCOPED_TRACE(testing::Message() << m << " x " << n << ", " << count << " threads");
      testing_support::Setting threads("CLUSTER_NUM_THREADS", count);
      const Result r = runsvd(a);
      EXPECT_EQ(r.ierr, -2);
      EXPECT_EQ(r.u.values, a.values);
      EXPECT_EQ(r.w, std::vector<double>(n, -9.0));
      EXPECT_EQ(r.v.values, filled(n, n, -9.0).values);
    }
  }
}

TEST(Svd, NonFiniteEntriesEnd) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {nan, inf, -inf}) {
    for (const int n : {1, 2, 5}) {
      SCOPED_TRACE(testing::Message() << bad << " in a " << n + 1 << " x " << n << " matrix");
      Matrix a = randommatrix(n + 1, n, 9);
      a.values[n / 2][n - 1] = bad;
      const Result r = runsvd(a);  // ends; ASan checks that nothing outside w, e, u, v is read
      EXPECT_GE(r.ierr, 0);
      EXPECT_LT(r.ierr, n);
      bool nonfinite = false;
      for (double x : r.w) nonfinite |= !std::isfinite(x);
      EXPECT_TRUE(nonfinite);
    }
  }
}

// A NaN never counts as negligible, so every value above index 0 exhausts its 30 sweeps and
// ierr reports the lowest of them.
TEST(Svd, NanReportsUnconvergedValues) {
  Matrix a = randommatrix(4, 3, 2);
  a.values[0][0] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(runsvd(a).ierr, 1);
}

TEST(Svd, FailedAllocationTouchesNothing) {
  const Matrix a = randommatrix(5, 3, 4);
  std::optional<Result> r;
  const long total = testing_support::sweep_allocations([&] { r.emplace(runsvd(a)); }, [&](long k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(r->ierr, -1);
    EXPECT_EQ(r->u.values, a.values);
    EXPECT_EQ(r->w, std::vector<double>(3, -9.0));
    EXPECT_EQ(r->v.values, filled(3, 3, -9.0).values);
  });
  EXPECT_GT(total, 0);
}

}  // namespace
