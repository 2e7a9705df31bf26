// Item weights from local density: item i gets 1 / (1 + sum over the other items j closer than
// cutoff of (1 - d(i, j) / cutoff) ^ exponent). Every pair is measured once, with the later item
// as the first argument, and its contribution is added to both items; entry i therefore receives
// the 1, then the contributions of items 0 .. i-1, then those of items i+1, i+2, ... in that order.
// The contributions of a block of rows are computed on several threads; they are added row after
// row, by one thread at a time, in exactly that order.
#include <cmath>

#include "internal.h"
#include "threads.h"

namespace cluster {
namespace {

// What pair (i, j) adds to the entries of both items. A row lists the pairs that count (d below
// cutoff) in increasing j and ends with j = -1, so that adding reads only those.
struct Contribution {
  double c;
  int j;
};

}  // namespace
}  // namespace cluster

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
  const auto contributions = [&](int i, Contribution row[]) {
    int n = 0;
    for (int j = 0; j < i; j++) {
      const double d = measure(ndims, data, data, mask, mask, weight, i, j, transpose);
      // False for a NaN distance, so such a pair contributes nothing.
      if (cutoff > d) row[n++] = {std::exp(exponent * std::log(1 - d / cutoff)), j};
    }
    row[n].j = -1;
  };
  const auto add = [&](int i, const Contribution row[]) {
    result[i] += 1.0;
    for (const Contribution* pair = row; pair->j >= 0; pair++) {
      result[i] += pair->c;
      result[pair->j] += pair->c;
    }
  };
  // The terms of a pair: its dimensions, and about sixteen more for the power.
  if (!rowsinorder<Contribution>(nitems, nitems, 0.5 * nitems * (nitems - 1.0) * (ndims + 16.0),
                                 contributions, add)) {
    release(result);
    return nullptr;
  }
  for (int i = 0; i < nitems; i++) result[i] = 1.0 / result[i];
  return result;
}
