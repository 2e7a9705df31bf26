// The distance matrix: a ragged lower triangle in which entry j of row i is the measure applied to
// item i (first) and item j (second). All memory is allocated before the first distance, so a
// failure never leaves partial results. With a closed-form measure, a full mask and unit weights,
// the loops of FastDistances give the same bits many pairs at a time. Rows are filled on several
// threads, each entry by the one measure call that one thread would make.

#include "internal.h"
#include "threads.h"

namespace cluster {

void freedistancematrix(double** matrix, int nitems) {
  for (int i = 1; i < nitems; i++) release(matrix[i]);
  release(matrix);
}

}  // namespace cluster

double** distancematrix(int nrows, int ncols, double** data, int** mask, const double weight[],
                        char dist, int transpose) {
  using namespace cluster;
  const int nitems = transpose ? ncols : nrows;
  const int ndims = transpose ? nrows : ncols;
  const DistanceMeasure measure = setmetric(dist);
  if (nitems < 2) return nullptr;
  // A matrix larger than the process could ever hold is refused before anything is allocated:
  // its rows would be granted and the process killed while they are filled. (An int nitems keeps
  // the byte count below 2^64.)
  const std::uint64_t n = static_cast<std::uint64_t>(nitems);
  const std::uint64_t bytes = n * sizeof(double*) + n * (n - 1) / 2 * sizeof(double);
  if (!fitsinmemory(bytes)) return nullptr;

  double** matrix = allocatearray<double*>(nitems);
  if (!matrix) return nullptr;
  matrix[0] = nullptr;
  for (int i = 1; i < nitems; i++) {
    matrix[i] = allocatearray<double>(i);
    if (!matrix[i]) {
      freedistancematrix(matrix, i);
      return nullptr;
    }
  }

  if (FastDistances::applies(measure, nrows, ncols, mask, weight, transpose)) {
    FastDistances fast;
    if (!fast.prepare(measure, nrows, ncols, data, transpose)) {
      freedistancematrix(matrix, nitems);
      return nullptr;
    }
    fast.matrix(matrix);
    return matrix;
  }
  common::Team team(threadsforwork(0.5 * nitems * (nitems - 1.0) * ndims));
  fortriangle(team, 1, nitems, [&](int i) {
    for (int j = 0; j < i; j++)
      matrix[i][j] = measure(ndims, data, data, mask, mask, weight, i, j, transpose);
  });
  return matrix;
}
