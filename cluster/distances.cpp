// The six closed-form distance measures. Each walks the dimensions in increasing order, uses only
// the dimensions present in both items' masks, gathers its sums in that one pass and evaluates its
// formula left to right as written, so every build gives the same bits. No result is clamped and
// nothing tests for NaN: a NaN among the shared values makes the result NaN.
#include <cmath>

#include "internal.h"

namespace cluster {
namespace {

// Calls add(x, y, w) for every shared dimension in increasing order; returns whether any was met.
// With rows as items the row pointers are taken once; ndims of 0 or less reads nothing.
template <class Add>
bool forshared(int ndims, double** data1, double** data2, int** mask1, int** mask2,
               const double weight[], int index1, int index2, int transpose, Add&& add) {
  if (ndims <= 0) return false;
  bool met = false;
  if (!transpose) {
    const double* x = data1[index1];
    const double* y = data2[index2];
    const int* mx = mask1[index1];
    const int* my = mask2[index2];
    for (int d = 0; d < ndims; d++) {
      if (!mx[d] || !my[d]) continue;
      add(x[d], y[d], weight[d]);
      met = true;
    }
    return met;
  }
  for (int d = 0; d < ndims; d++) {
    if (!mask1[d][index1] || !mask2[d][index2]) continue;
    add(data1[d][index1], data2[d][index2], weight[d]);
    met = true;
  }
  return met;
}

// The weighted sums of the Pearson measures, gathered in one pass.
struct PearsonSums {
  double sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  void operator()(double x, double y, double w) {
    sw += w;
    sx += w * x;
    sy += w * y;
    sxx += w * x * x;
    syy += w * y * y;
    sxy += w * x * y;
  }
};

// 1 minus the weighted Pearson correlation, or of its absolute value. Special cases in order:
// Sw exactly 0 gives 0; a sum of squared deviations not above 0 gives 1 (false for NaN).
template <bool absolute>
double pearson(int ndims, double** data1, double** data2, int** mask1, int** mask2,
               const double weight[], int index1, int index2, int transpose) {
  PearsonSums s;
  forshared(ndims, data1, data2, mask1, mask2, weight, index1, index2, transpose, s);
  if (s.sw == 0) return 0;
  const double vx = s.sxx - s.sx * s.sx / s.sw;
  if (vx <= 0) return 1;
  const double vy = s.syy - s.sy * s.sy / s.sw;
  if (vy <= 0) return 1;
  const double cov = s.sxy - s.sx * s.sy / s.sw;
  return 1 - (absolute ? std::fabs(cov) : cov) / std::sqrt(vx * vy);
}

// 1 minus the uncentred correlation, or of its absolute value. No shared dimension gives 0;
// then Sxx exactly 0 gives 1, then Syy exactly 0 gives 1.
template <bool absolute>
double uncentred(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                 const double weight[], int index1, int index2, int transpose) {
  double sxx = 0, syy = 0, sxy = 0;
  const bool met = forshared(ndims, data1, data2, mask1, mask2, weight, index1, index2, transpose,
                             [&](double x, double y, double w) {
                               sxx += w * x * x;
                               syy += w * y * y;
                               sxy += w * x * y;
                             });
  if (!met) return 0;
  if (sxx == 0) return 1;
  if (syy == 0) return 1;
  return 1 - (absolute ? std::fabs(sxy) : sxy) / std::sqrt(sxx * syy);
}

}  // namespace

double euclid(int ndims, double** data1, double** data2, int** mask1, int** mask2,
              const double weight[], int index1, int index2, int transpose) {
  double result = 0, tweight = 0;
  forshared(ndims, data1, data2, mask1, mask2, weight, index1, index2, transpose,
            [&](double x, double y, double w) {
              const double term = x - y;
              result += w * term * term;
              tweight += w;
            });
  if (tweight == 0) return 0;
  return result / tweight;
}

double cityblock(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                 const double weight[], int index1, int index2, int transpose) {
  double result = 0, tweight = 0;
  forshared(ndims, data1, data2, mask1, mask2, weight, index1, index2, transpose,
            [&](double x, double y, double w) {
              result += w * std::fabs(x - y);
              tweight += w;
            });
  if (tweight == 0) return 0;
  return result / tweight;
}

double correlation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                   const double weight[], int index1, int index2, int transpose) {
  return pearson<false>(ndims, data1, data2, mask1, mask2, weight, index1, index2, transpose);
}

double acorrelation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                    const double weight[], int index1, int index2, int transpose) {
  return pearson<true>(ndims, data1, data2, mask1, mask2, weight, index1, index2, transpose);
}

double ucorrelation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                    const double weight[], int index1, int index2, int transpose) {
  return uncentred<false>(ndims, data1, data2, mask1, mask2, weight, index1, index2, transpose);
}

double uacorrelation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                     const double weight[], int index1, int index2, int transpose) {
  return uncentred<true>(ndims, data1, data2, mask1, mask2, weight, index1, index2, transpose);
}

}  // namespace cluster
