// Plain reference implementation of the library's documented core algorithms (see the header).
// Written for clarity, not speed: one loop per documented step, every sum gathered in dimension
// order and every formula evaluated left to right as it is written down.
#include "foundation_reference.h"

#include <cmath>
#include <cstdlib>

namespace reference {

namespace {

// Computes distances between rows or columns of a masked matrix, and the ranks, random partitions,
// distance matrices and cluster centres that go with them. For six measures gather makes one pass
// over the shared dimensions and a short formula combines its sums; spearman works on ranks from
// getrank, and kendall compares pairs of dimensions. setmetric turns a letter into the function
// that distancematrix calls for each pair. randomassign draws through binomial and uniform, whose
// state set_seed restarts. That state and the pointer behind sort are file-level, so such calls
// must not overlap in several threads.
double value_at(double** data, int item, int dim, int transpose) {
  return transpose ? data[dim][item] : data[item][dim];
}

bool present_at(int** mask, int item, int dim, int transpose) {
  return (transpose ? mask[dim][item] : mask[item][dim]) != 0;
}

// The weighted sums over the shared dimensions of two items, gathered in one pass in dimension
// order. Each sum is an independent accumulator, so gathering them together changes no bits.
struct Sums {
  // Kept apart from sw because weights can add up to 0 although dimensions are shared. The
  // uncentred measures test this flag, the others test sw.
  bool shared = false;  // the loop met at least one shared dimension
  double sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  double squares = 0;    // sum of w*d*d, d = x - y
  double absolutes = 0;  // sum of w*|x - y|
};

Sums gather(int ndims, double** data1, double** data2, int** mask1, int** mask2,
            const double weight[], int index1, int index2, int transpose) {
  Sums s;
  for (int d = 0; d < ndims; d++) {
    // Both masks are checked before a value is read, so a NaN in a missing cell stays out of the
    // sums.
    if (!present_at(mask1, index1, d, transpose)) continue;
    if (!present_at(mask2, index2, d, transpose)) continue;
    const double x = value_at(data1, index1, d, transpose);
    const double y = value_at(data2, index2, d, transpose);
    const double w = weight[d];
    const double diff = x - y;
    s.shared = true;
    s.squares += w * diff * diff;
    s.absolutes += w * std::fabs(diff);
    s.sw += w;
    s.sx += w * x;
    s.sy += w * y;
    s.sxx += w * x * x;
    s.syy += w * y * y;
    s.sxy += w * x * y;
  }
  return s;
}

// The centred correlation measures: Sw exactly 0 gives 0, then Vx <= 0 gives 1, then Vy <= 0.
double centred(const Sums& s, bool absolute) {
  if (s.sw == 0) return 0;
  // A constant item has zero variance, but rounding can leave it slightly negative, hence <= 0 and
  // not == 0. For x = 1, 2, 3 with unit weights this is 14 - 36 / 3 = 2. With y = 3, 2, 1 the
  // numerator is 10 - 12 = -2, which gives distance 2, or 0 when absolute is set.
  const double vx = s.sxx - s.sx * s.sx / s.sw;
  if (vx <= 0) return 1;
  const double vy = s.syy - s.sy * s.sy / s.sw;
  if (vy <= 0) return 1;
  double numerator = s.sxy - s.sx * s.sy / s.sw;
  if (absolute) numerator = std::fabs(numerator);
  return 1 - numerator / std::sqrt(vx * vy);
}

// The uncentred ones: no shared dimension gives 0, then Sxx exactly 0 gives 1, then Syy.
double uncentred(const Sums& s, bool absolute) {
  if (!s.shared) return 0;
  if (s.sxx == 0) return 1;
  if (s.syy == 0) return 1;
  double numerator = s.sxy;
  if (absolute) numerator = std::fabs(numerator);
  return 1 - numerator / std::sqrt(s.sxx * s.syy);
}

}  // namespace

double euclid(int ndims, double** data1, double** data2, int** mask1, int** mask2,
              const double weight[], int index1, int index2, int transpose) {
  if (ndims <= 0) return 0;
  const Sums s = gather(ndims, data1, data2, mask1, mask2, weight, index1, index2, transpose);
  if (s.sw == 0) return 0;
  // No square root is taken: differences 3 and 4 with unit weights give 25 / 2 = 12.5. Dividing by
  // the weight used keeps items with missing dimensions comparable to complete ones.
  return s.squares / s.sw;
}

double cityblock(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                 const double weight[], int index1, int index2, int transpose) {
  if (ndims <= 0) return 0;
  const Sums s = gather(ndims, data1, data2, mask1, mask2, weight, index1, index2, transpose);
  if (s.sw == 0) return 0;
  return s.absolutes / s.sw;
}

double correlation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                   const double weight[], int index1, int index2, int transpose) {
  if (ndims <= 0) return 0;
  return centred(gather(ndims, data1, data2, mask1, mask2, weight, index1, index2, transpose),
                 false);
}

double acorrelation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                    const double weight[], int index1, int index2, int transpose) {
  if (ndims <= 0) return 0;
  return centred(gather(ndims, data1, data2, mask1, mask2, weight, index1, index2, transpose),
                 true);
}

double ucorrelation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                    const double weight[], int index1, int index2, int transpose) {
  if (ndims <= 0) return 0;
  return uncentred(gather(ndims, data1, data2, mask1, mask2, weight, index1, index2, transpose),
                   false);
}

double uacorrelation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                     const double weight[], int index1, int index2, int transpose) {
  if (ndims <= 0) return 0;
  return uncentred(gather(ndims, data1, data2, mask1, mask2, weight, index1, index2, transpose),
                   true);
}

// Packs the shared values of both items into two arrays, ranks each array and correlates the
// ranks. The weight parameter has no name because it is not used.
double spearman(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                const double*, int index1, int index2, int transpose) {
  if (ndims <= 0) return 0;  // no dimension can be shared; nothing is allocated
  double* first = static_cast<double*>(std::malloc(sizeof(double) * ndims));
  double* second = static_cast<double*>(std::malloc(sizeof(double) * ndims));
  // One of the two may have succeeded. Freeing a null pointer does nothing, so both can be passed.
  if (!first || !second) {
    std::free(first);
    std::free(second);
    return 0;
  }
  int m = 0;
  for (int d = 0; d < ndims; d++) {
    if (present_at(mask1, index1, d, transpose) && present_at(mask2, index2, d, transpose)) {
      first[m] = value_at(data1, index1, d, transpose);
      second[m] = value_at(data2, index2, d, transpose);
      m++;
    }
  }
  if (m == 0) {
    std::free(first);
    std::free(second);
    return 0;
  }
  double* rank1 = getrank(m, first);
  std::free(first);
  // A failed ranking gives distance 0, the same result as no shared dimension, so callers cannot
  // tell the two apart.
  if (!rank1) {
    std::free(second);
    return 0;
  }
  double* rank2 = getrank(m, second);
  std::free(second);
  if (!rank2) {
    std::free(rank1);
    return 0;
  }
  double sxy = 0, sxx = 0, syy = 0;
  for (int k = 0; k < m; k++) {
    const double rx = rank1[k];
    const double ry = rank2[k];
    sxy += rx * ry;
    sxx += rx * rx;
    syy += ry * ry;
  }
  std::free(rank1);
  std::free(rank2);
  // Averaging ties leaves the sum of the ranks 0 to m - 1 unchanged, so their mean is known
  // without adding them up. For m = 3 without ties the mean is 1 and the variance 5/3 - 1 = 2/3.
  const double avgrank = 0.5 * (m - 1);
  const double vx = sxx / m - avgrank * avgrank;
  if (vx <= 0) return 1;
  const double vy = syy / m - avgrank * avgrank;
  if (vy <= 0) return 1;
  return 1 - (sxy / m - avgrank * avgrank) / std::sqrt(vx * vy);
}

double kendall(int ndims, double** data1, double** data2, int** mask1, int** mask2,
               const double*, int index1, int index2, int transpose) {
  if (ndims <= 0) return 0;
  // Each pair of shared dimensions is visited once, with j below i. A pair tied in both items
  // raises none of the four counts.
  long concordant = 0, discordant = 0, tied_x = 0, tied_y = 0;
  // Tells having no pair at all, which gives 0, from having pairs that are all tied, which gives
  // 1.
  bool seen = false;
  for (int i = 0; i < ndims; i++) {
    if (!present_at(mask1, index1, i, transpose) || !present_at(mask2, index2, i, transpose))
      continue;
    for (int j = 0; j < i; j++) {
      if (!present_at(mask1, index1, j, transpose) || !present_at(mask2, index2, j, transpose))
        continue;
      const double xi = value_at(data1, index1, i, transpose);
      const double xj = value_at(data1, index1, j, transpose);
      const double yi = value_at(data2, index2, i, transpose);
      const double yj = value_at(data2, index2, j, transpose);
      seen = true;
      if ((xi < xj && yi < yj) || (xi > xj && yi > yj)) concordant++;
      if ((xi < xj && yi > yj) || (xi > xj && yi < yj)) discordant++;
      if (xi == xj && yi != yj) tied_x++;
      if (xi != xj && yi == yj) tied_y++;
    }
  }
  if (!seen) return 0;
  // A pair tied in x alone still differs in y, so for ordinary numbers dx counts the pairs with
  // different y, and dy those with different x. A constant item makes one of them 0, which must be
  // caught before the division.
  const long dx = concordant + discordant + tied_x;
  if (dx == 0) return 1;
  const long dy = concordant + discordant + tied_y;
  if (dy == 0) return 1;
  return 1 - static_cast<double>(concordant - discordant) /
                 std::sqrt(static_cast<double>(dx) * static_cast<double>(dy));
}

Measure setmetric(char metric) {
  switch (metric) {
    case 'e': return euclid;
    case 'b': return cityblock;
    case 'c': return correlation;
    case 'a': return acorrelation;
    case 'u': return ucorrelation;
    case 'x': return uacorrelation;
    case 's': return spearman;
    case 'k': return kendall;
    default: return euclid;
  }
}

// ---- ranking ----------------------------------------------------------------------------------

namespace {
// qsort hands its comparison function no context, so compare finds the values through this
// pointer. It must be set before each qsort, and the array must outlive that call.
const double* sortdata = nullptr;
}

int compare(const void* a, const void* b) {
  const double x = sortdata[*static_cast<const int*>(a)];
  const double y = sortdata[*static_cast<const int*>(b)];
  const bool xnan = std::isnan(x), ynan = std::isnan(y);
  // NaN compares false with everything, which would give qsort an inconsistent order. Here NaN
  // counts as equal to NaN and greater than any number, so it goes last.
  if (xnan || ynan) return xnan == ynan ? 0 : (xnan ? 1 : -1);
  if (x < y) return -1;
  if (x > y) return 1;
  return 0;
}

// Orders the indices and leaves the values in place. qsort promises no order among equal values,
// so callers must not rely on one.
void sort(int n, const double values[], int index[]) {
  if (n <= 0) return;
  sortdata = values;
  for (int k = 0; k < n; k++) index[k] = k;
  std::qsort(index, n, sizeof(int), compare);
}

// The result is indexed like values, and the caller frees it. Null means n below 1 or a failed
// allocation.
double* getrank(int n, const double values[]) {
  if (n < 1) return nullptr;
  double* rank = static_cast<double*>(std::malloc(sizeof(double) * n));
  if (!rank) return nullptr;
  int* index = static_cast<int*>(std::malloc(sizeof(int) * n));
  if (!index) {
    std::free(rank);
    return nullptr;
  }
  sort(n, values, index);
  for (int p = 0; p < n; p++) rank[index[p]] = p;
  int i = 0;
  // Each pass takes one run of equal values, i to j - 1, and gives it the mean position. For 10,
  // 20, 20, 5 the 20s have i = 2 and j = 4, so r = 2 + 0.5 = 2.5. NaN is not equal to itself, so
  // each NaN is a run of its own.
  while (i < n) {
    const double v = values[index[i]];
    int j = i + 1;
    while (j < n && values[index[j]] == v) j++;
    const double r = i + 0.5 * (j - i - 1);
    for (int k = i; k < j; k++) rank[index[k]] = r;
    i = j;
  }
  std::free(index);
  return rank;
}

// ---- data matrix with mask --------------------------------------------------------------------

int makedatamask(int nrows, int ncols, double*** pdata, int*** pmask) {
  if (nrows < 0 || ncols < 0) return 0;
  // malloc(0) may return null, which would look like a failure, so an empty matrix still asks for
  // one element.
  double** data = static_cast<double**>(std::malloc(sizeof(double*) * (nrows ? nrows : 1)));
  if (!data) return 0;
  int** mask = static_cast<int**>(std::malloc(sizeof(int*) * (nrows ? nrows : 1)));
  if (!mask) {
    std::free(data);
    return 0;
  }
  // Declared outside the loop because, after a failure, it holds the number of complete rows to
  // release.
  int r = 0;
  for (; r < nrows; r++) {
    data[r] = static_cast<double*>(std::malloc(sizeof(double) * (ncols ? ncols : 1)));
    if (!data[r]) break;
    mask[r] = static_cast<int*>(std::malloc(sizeof(int) * (ncols ? ncols : 1)));
    if (!mask[r]) {
      // This row has data but no mask, and the cleanup below stops before row r, so it is freed
      // here.
      std::free(data[r]);
      break;
    }
  }
  if (r == nrows) {
    *pdata = data;
    *pmask = mask;
    return 1;
  }
  *pdata = nullptr;
  *pmask = nullptr;
  for (int k = 0; k < r; k++) {
    std::free(data[k]);
    std::free(mask[k]);
  }
  std::free(data);
  std::free(mask);
  return 0;
}

// nrows must be the count the arrays were made with, since each of these row pointers is read and
// freed.
void freedatamask(int nrows, double** data, int** mask) {
  for (int r = 0; r < nrows; r++) {
    std::free(mask[r]);
    std::free(data[r]);
  }
  std::free(mask);
  std::free(data);
}

// ---- random numbers ---------------------------------------------------------------------------

namespace {
int initseed = 1;
int s1 = 0;
int s2 = 0;
bool begun = false;  // whether the sequence of initseed has had its first draw
// Tallies of the branches taken by the binomial samplers. They do not influence a draw, and
// set_seed does not reset them.
BinomialPaths paths;

// Explicit evaluation of the acceptance test: f = P(x)/P(m) by the recurrence of the pmf.
bool accept_explicit(int n, double p, double q, int m, int x, double v) {
  double f = 1.0;
  // The ratio P(i) / P(i - 1) equals a / i - s. With n = 4 and p = 0.5, s is 1 and a is 5, so i =
  // 3 gives 5/3 - 1 = 2/3, which matches 4/6.
  const double s = p / q;
  const double a = (n + 1) * s;
  if (m < x) {
    paths.explicit_up++;
    for (int i = m + 1; i <= x; i++) f *= (a / i - s);
  } else if (m > x) {
    paths.explicit_down++;
    for (int i = x + 1; i <= m; i++) f /= (a / i - s);
  }
  return v <= f;
}

// Correction term of Stirling's series for a log factorial. The leading part is 13860 / 166320 =
// 1/12, so the result is close to 1 / (12 t).
double stirling(double t) {
  const double t2 = t * t;
  return (13860. - (462. - (132. - (99. - 140. / t2) / t2) / t2) / t2) / t / 166320.;
}

int binomial_inversion(int n, double p) {
  paths.inversion++;
  const double q = 1 - p;
  const double s = p / q;
  const double a = (n + 1) * s;
  // r starts as P(0) and the loop takes off one probability after another until u falls below the
  // next. With n = 2, p = 0.5 and u = 0.6, r is 0.25, then u is 0.35 and r is 0.5, so x is 1. With
  // n = 0 the result is 0, yet one draw is still used.
  double r = std::exp(n * std::log(q));
  double u = uniform();
  int x = 0;
  // x never exceeds n: in exact arithmetic the loop ends by then, and the cap keeps rounding in
  // the last probabilities from running it on forever.
  while (u >= r && x < n) {
    u = u - r;
    x = x + 1;
    r = r * (a / x - s);
  }
  return x;
}

int binomial_btpe(int n, double p) {
  const double q = 1 - p;
  const double ffm = n * p + p;
  // The mode of the distribution, around which the regions are laid out. With n = 100 and p = 0.5,
  // m is 50, p1 is 8.5, and the centre runs from xl = 42 to xr = 59.
  const int m = static_cast<int>(ffm);
  const double npq = n * p * q;
  const double p1 = std::floor(2.195 * std::sqrt(npq) - 4.6 * q) + 0.5;
  const double xm = m + 0.5;
  const double xl = xm - p1;
  const double xr = xm + p1;
  const double c = 0.134 + 20.5 / (15.3 + m);
  double al = (ffm - xl) / (ffm - xl * p);
  const double xll = al * (1 + 0.5 * al);
  al = (xr - ffm) / (xr * q);
  const double xlr = al * (1 + 0.5 * al);
  // p1 to p4 are running totals of the areas of triangle, parallelogram, left tail and right tail,
  // so one draw scaled by p4 picks a region in proportion to its area.
  const double p2 = p1 * (1 + 2 * c);
  const double p3 = p2 + c / xll;
  const double p4 = p3 + c / xlr;

  for (;;) {
    // Every attempt uses two draws, rejected ones included, so a call uses an even number.
    // Reordering or skipping one would change the rest of the sequence.
    const double u = uniform() * p4;
    double v = uniform();
    int x;
    if (u <= p1) {
      paths.triangle++;
      // The triangle lies wholly under the scaled distribution, so a point in it needs no
      // acceptance test.
      return static_cast<int>(xm - p1 * v + u);
    } else if (u <= p2) {
      const double y = xl + (u - p1) / c;
      v = v * c + 1 - std::fabs(m - y + 0.5) / p1;
      if (v > 1) {
        paths.parallelogram_reject++;
        continue;
      }
      paths.parallelogram++;
      x = static_cast<int>(y);
    } else if (u > p3) {
      // uniform does not return 0, so the logarithm is finite. It is negative, which puts x to the
      // right of xr.
      x = static_cast<int>(xr - std::log(v) / xlr);
      if (x > n) {
        paths.right_tail_reject++;
        continue;
      }
      paths.right_tail++;
      v = (u - p3) * v * xlr;
    } else {
      x = static_cast<int>(xl + std::log(v) / xll);
      if (x < 0) {
        paths.left_tail_reject++;
        continue;
      }
      paths.left_tail++;
      v = (u - p2) * v * xll;
    }

    const int k = std::abs(x - m);
    // The recurrence takes k steps, so it serves small distances from the mode and those far out.
    // In between, the cheaper tests on logarithms decide.
    if (k <= 20 || k >= 0.5 * n * p * q - 1) {
      if (accept_explicit(n, p, q, m, x, v)) return x;
      paths.explicit_reject++;
      continue;
    }
    const double amaxp = (k / npq) * ((k * (k / 3. + 0.625) + 0.1666666666666) / npq + 0.5);
    const double ynorm = -(static_cast<double>(k) * static_cast<double>(k)) / (2 * n * p * q);
    const double alv = std::log(v);
    // ynorm is the normal approximation of the log ratio and amaxp its margin of error. The longer
    // Stirling formula is needed just for points inside that margin.
    if (alv < ynorm - amaxp) {
      paths.squeeze_accept++;
      return x;
    }
    if (alv > ynorm + amaxp) {
      paths.squeeze_reject++;
      continue;
    }
    const double x1 = x + 1.0;
    const double f1 = m + 1.0;
    const double z = n + 1.0 - m;
    const double w = n - x + 1.0;
    const double bound = xm * std::log(f1 / x1) + (n - m + 0.5) * std::log(z / w) +
                         (x - m) * std::log(w * p / (x1 * q)) + stirling(f1) + stirling(z) +
                         stirling(x1) + stirling(w);
    if (alv <= bound) {
      paths.bound_accept++;
      return x;
    }
    paths.bound_reject++;
  }
}

}  // namespace

BinomialPaths& binomial_paths() { return paths; }

void set_seed(int seed) {
  // Nothing is seeded yet: the next uniform call runs srand, so the C library's generator stays
  // untouched until then.
  initseed = seed;
  begun = false;
}

double uniform() {
  if (!begun) {
    std::srand(initseed);
    // Both state words come from rand, so the same seed can give another sequence with another C
    // library.
    s1 = std::rand();
    s2 = std::rand();
    begun = true;
  }
  // Multiplies by 40014 modulo 2147483563 without overflowing int, since 2147483563 = 53668 *
  // 40014 + 12211. The second word works the same way with its own constants.
  int k = s1 / 53668;
  s1 = 40014 * (s1 - k * 53668) - k * 12211;
  if (s1 < 0) s1 += 2147483563;
  k = s2 / 52774;
  s2 = 40692 * (s2 - k * 52774) - k * 3791;
  if (s2 < 0) s2 += 2147483399;
  int z = s1 - s2;
  // A difference of 0 becomes 2147483562, so the result stays above 0, and the final factor keeps
  // it below 1.
  if (z < 1) z += 2147483562;
  return z * 4.656613057391769e-10;
}

int binomial(int n, double p) {
  // The cut-off also fixes how many draws are used: one for inversion, pairs for the other. Moving
  // it would change seeded partitions.
  if (n * p < 30) return binomial_inversion(n, p);
  return binomial_btpe(n, p);
}

void randomassign(int nclusters, int nitems, int ids[]) {
  int pos = 0;
  if (nclusters >= 2) {
    // Each cluster is granted one item and the rest are spread at random, so nitems must be at
    // least nclusters.
    int spare = nitems - nclusters;
    for (int i = 0; i < nclusters - 1; i++) {
      // The spare items are split evenly in expectation among the clusters still to be filled.
      // With 3 clusters and 10 items, 7 are spare and p is 1/3; if b is 2, cluster 0 gets 3 items
      // and 5 stay spare for p = 1/2.
      const double p = 1.0 / (nclusters - i);
      const int b = binomial(spare, p);
      for (int k = 0; k <= b; k++) ids[pos + k] = i;
      pos += b + 1;
      spare -= b;
    }
  }
  for (int k = pos; k < nitems; k++) ids[k] = nclusters - 1;
  for (int i = 0; i < nitems; i++) {
    const double u = uniform();
    // u is below 1, so j stays within i to nitems - 1. The last item can just swap with itself,
    // but its draw still counts in the sequence.
    const int j = i + static_cast<int>(u * (nitems - i));
    const int t = ids[i];
    ids[i] = ids[j];
    ids[j] = t;
  }
}

// ---- distance matrix --------------------------------------------------------------------------

double** distancematrix(int nrows, int ncols, double** data, int** mask, const double weight[],
                        char metric, int transpose) {
  const int nitems = transpose ? ncols : nrows;
  const int ndims = transpose ? nrows : ncols;
  const Measure measure = setmetric(metric);
  if (nitems < 2) return nullptr;
  double** matrix = static_cast<double**>(std::malloc(sizeof(double*) * nitems));
  if (!matrix) return nullptr;
  // Lower triangle without diagonal: row i holds i distances, to items 0 to i - 1, so row 0 has no
  // storage.
  matrix[0] = nullptr;
  for (int i = 1; i < nitems; i++) {
    matrix[i] = static_cast<double*>(std::malloc(sizeof(double) * i));
    if (!matrix[i]) {
      for (int k = 1; k < i; k++) std::free(matrix[k]);
      std::free(matrix);
      return nullptr;
    }
  }
  for (int i = 1; i < nitems; i++)
    for (int j = 0; j < i; j++)
      matrix[i][j] = measure(ndims, data, data, mask, mask, weight, i, j, transpose);
  return matrix;
}

void freedistancematrix(double** matrix, int nitems) {
  if (!matrix) return;
  for (int i = 1; i < nitems; i++) std::free(matrix[i]);
  std::free(matrix);
}

// ---- averages and centroids -------------------------------------------------------------------

double mean(int n, const double x[]) {
  // Zero values give 0.0 / 0, which is NaN, unlike median, which returns 0.0.
  if (n < 1) return 0.0 / n;
  double sum = 0.0;
  for (int i = 0; i < n; i++) sum += x[i];
  return sum / n;
}

// Narrows lo to hi around the middle by repeated partitioning instead of sorting fully. From three
// values on it can reorder x, so callers pass an array they can spare.
double median(int n, double x[]) {
  if (n < 1) return 0.0;
  if (n == 1) return x[0];
  if (n == 2) return (x[0] + x[1]) * 0.5;
  const int hr = n / 2;
  const int lr = hr - 1;
  // For n = 5 the target is x[2]. For n = 6 it is the mean of x[2] and x[3], that is lr and hr.
  const bool even = (n == 2 * hr);
  int lo = 0;
  int hi = n - 1;
  do {
    // Pivot: the median of x[lo], x[mid], x[hi]; nothing moves.
    const int mid = (lo + hi) / 2;
    double a, b;
    if (x[lo] > x[hi]) {
      a = x[hi];
      b = x[lo];
    } else {
      a = x[lo];
      b = x[hi];
    }
    double pivot;
    if (x[mid] > b)
      pivot = b;
    else if (a > x[mid])
      pivot = a;
    else
      pivot = x[mid];

    // Hoare partition of lo .. hi.
    int up = lo;
    int down = hi;
    for (;;) {
      while (x[up] < pivot) up++;
      while (x[down] > pivot) down--;
      if (down <= up) break;
      const double t = x[up];
      x[up] = x[down];
      x[down] = t;
      up++;
      down--;
      if (down < up) break;
    }

    if (!even) {
      if (down < hr) lo = up;
      if (up > hr) hi = down;
      if (up == hr && down == hr) return pivot;
    } else {
      // The split falls exactly between the two middle places, so the answer needs the largest
      // value on the left and the smallest on the right.
      if (down == lr && up == hr) {
        double largest = x[lo];
        for (int k = lo + 1; k <= lr; k++)
          if (x[k] > largest) largest = x[k];
        double smallest = x[hr];
        for (int k = hr + 1; k <= hi; k++)
          if (x[k] < smallest) smallest = x[k];
        return (largest + smallest) * 0.5;
      }
      if (down < lr) lo = up;
      if (up > hr) hi = down;
      // Both scans met on one element, which is now in its final place. If that is lr or hr, it
      // must stay inside the range as one of the two values averaged.
      if (up == down) {
        if (up == lr) lo = lr;
        if (down == hr) hi = hr;
      }
    }
  } while (lo < hi - 1);

  if (even) return (x[lr] + x[hr]) * 0.5;
  if (x[lo] > x[hi]) {
    const double t = x[lo];
    x[lo] = x[hi];
    x[hi] = t;
  }
  return x[hr];
}

namespace {
// Returns a reference, so the same helper reads inputs and writes centroids in either orientation.
template <class T>
T& cell(T** matrix, int cluster, int dim, int transpose) {
  return transpose ? matrix[dim][cluster] : matrix[cluster][dim];
}
}  // namespace

void getclustermeans(int nclusters, int nrows, int ncols, double** data, int** mask,
                     const int ids[], double** cdata, int** cmask, int transpose) {
  const int nitems = transpose ? ncols : nrows;
  const int ndims = transpose ? nrows : ncols;
  for (int c = 0; c < nclusters; c++)
    for (int d = 0; d < ndims; d++) {
      cell(cdata, c, d, transpose) = 0.0;
      cell(cmask, c, d, transpose) = 0;
    }
  for (int k = 0; k < nitems; k++) {
    // Used directly as an index, so each id must lie in 0 to nclusters - 1.
    const int c = ids[k];
    for (int d = 0; d < ndims; d++) {
      if (cell(mask, k, d, transpose) == 0) continue;
      cell(cdata, c, d, transpose) += cell(data, k, d, transpose);
      cell(cmask, c, d, transpose) += 1;
    }
  }
  for (int c = 0; c < nclusters; c++)
    for (int d = 0; d < ndims; d++) {
      // Until here cmask held the number of values added up. It now becomes a plain 0 or 1, and a
      // cell without values keeps 0.0 and mask 0.
      int& count = cell(cmask, c, d, transpose);
      if (count > 0) {
        cell(cdata, c, d, transpose) /= count;
        count = 1;
      }
    }
}

void getclustermedians(int nclusters, int nrows, int ncols, double** data, int** mask,
                       const int ids[], double** cdata, int** cmask, int transpose,
                       double scratch[]) {
  const int nitems = transpose ? ncols : nrows;
  const int ndims = transpose ? nrows : ncols;
  for (int c = 0; c < nclusters; c++)
    for (int d = 0; d < ndims; d++) {
      // median may reorder its input, so the values are gathered afresh for each cell. scratch
      // needs room for nitems values, as one cluster may hold them all.
      int m = 0;
      for (int k = 0; k < nitems; k++)
        if (ids[k] == c && cell(mask, k, d, transpose) != 0)
          scratch[m++] = cell(data, k, d, transpose);
      if (m > 0) {
        cell(cdata, c, d, transpose) = median(m, scratch);
        cell(cmask, c, d, transpose) = 1;
      } else {
        cell(cdata, c, d, transpose) = 0.0;
        cell(cmask, c, d, transpose) = 0;
      }
    }
}

int getclustercentroids(int nclusters, int nrows, int ncols, double** data, int** mask,
                        const int ids[], double** cdata, int** cmask, int transpose,
                        char method) {
  if (method == 'a') {
    getclustermeans(nclusters, nrows, ncols, data, mask, ids, cdata, cmask, transpose);
    return 1;
  }
  if (method == 'm') {
    const int nitems = transpose ? ncols : nrows;
    double* scratch = static_cast<double*>(std::malloc(sizeof(double) * (nitems ? nitems : 1)));
    if (!scratch) return 0;
    getclustermedians(nclusters, nrows, ncols, data, mask, ids, cdata, cmask, transpose,
                      scratch);
    std::free(scratch);
    return 1;
  }
  // An unknown method returns 0 like a failed allocation, and leaves cdata and cmask unwritten.
  return 0;
}

}  // namespace reference
