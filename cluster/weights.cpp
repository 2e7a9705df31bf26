// Item weights from local density: item i gets 1 / (1 + sum over the other items j closer than
// cutoff of (1 - d(i, j) / cutoff) ^ exponent). Every pair is measured once, with the later item
// as the first argument, and its contribution is added to both items; entry i therefore receives
// the 1, then the contributions of items 0 .. i-1, then those of items i+1, i+2, ... in that order.
#include <cmath>

#include "internal.h"

double* calculate_weights(int nrows, int ncols, double** data, int** mask, const double weight[],
                          int transpose, char dist, double cutoff, double exponent) {
  using namespace cluster;
  const DistanceMeasure measure = setmetric(dist);
  const int nitems = transpose ? ncols : nrows;
  const int ndims = transpose ? nrows : ncols;
  if (nitems < 0) return nullptr;

  double* result = allocatearray<double>(nitems);
  if (!result) return nullptr;
  for (int i = 0; i < nitems; i++) result[i] = 0.0;
  for (int i = 0; i < nitems; i++) {
    result[i] += 1.0;
    for (int j = 0; j < i; j++) {
      const double d = measure(ndims, data, data, mask, mask, weight, i, j, transpose);
      // False for a NaN distance, so such a pair contributes nothing.
      if (cutoff > d) {
        const double c = std::exp(exponent * std::log(1 - d / cutoff));
        result[i] += c;
        result[j] += c;
      }
    }
  }
  for (int i = 0; i < nitems; i++) result[i] = 1.0 / result[i];
  return result;
}
