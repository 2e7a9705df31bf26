// Cluster centroids of a partition: per dimension, the mean or the median over the members that
// have the value. A cell that no member has is 0.0 with mask 0. The centroid matrix is oriented
// like the data (clusters take the place of items), so cell(centroids, c, d, transpose) is the
// value of cluster c at dimension d.
#include "internal.h"

namespace cluster {

void getclustermeans(int nclusters, int nrows, int ncols, double** data, int** mask,
                     const int ids[], double** cdata, int** cmask, int transpose) {
  const int nitems = transpose ? ncols : nrows;
  const int ndims = transpose ? nrows : ncols;
  const int crows = transpose ? nrows : nclusters;
  const int ccols = transpose ? nclusters : ncols;
  for (int r = 0; r < crows; r++)
    for (int c = 0; c < ccols; c++) {
      cdata[r][c] = 0.0;
      cmask[r][c] = 0;
    }
  // The centroid cells hold the running sums and the mask cells the counts, in item order.
  for (int k = 0; k < nitems; k++) {
    const int c = ids[k];
    for (int d = 0; d < ndims; d++) {
      if (!cell(mask, k, d, transpose)) continue;
      cell(cdata, c, d, transpose) += cell(data, k, d, transpose);
      cell(cmask, c, d, transpose)++;
    }
  }
  for (int r = 0; r < crows; r++)
    for (int c = 0; c < ccols; c++) {
      if (cmask[r][c] > 0) {
        cdata[r][c] /= cmask[r][c];
        cmask[r][c] = 1;
      }
    }
}

void getclustermedians(int nclusters, int nrows, int ncols, double** data, int** mask,
                       const int ids[], double** cdata, int** cmask, int transpose,
                       double scratch[]) {
  const int nitems = transpose ? ncols : nrows;
  const int ndims = transpose ? nrows : ncols;
  for (int c = 0; c < nclusters; c++) {
    for (int d = 0; d < ndims; d++) {
      int m = 0;
      for (int k = 0; k < nitems; k++)
        if (ids[k] == c && cell(mask, k, d, transpose)) scratch[m++] = cell(data, k, d, transpose);
      cell(cdata, c, d, transpose) = m > 0 ? median(m, scratch) : 0.0;
      cell(cmask, c, d, transpose) = m > 0 ? 1 : 0;
    }
  }
}

}  // namespace cluster

int getclustercentroids(int nclusters, int nrows, int ncols, double** data, int** mask,
                        const int clusterid[], double** cdata, int** cmask, int transpose,
                        char method) {
  using namespace cluster;
  if (method != 'a' && method != 'm') return 0;
  if (nclusters < 0 || nrows < 0 || ncols < 0) return 0;
  const int nitems = transpose ? ncols : nrows;
  // The cluster numbers index the centroid matrix: one out of range would write outside it.
  for (int k = 0; k < nitems; k++)
    if (clusterid[k] < 0 || clusterid[k] >= nclusters) return 0;
  if (method == 'a') {
    getclustermeans(nclusters, nrows, ncols, data, mask, clusterid, cdata, cmask, transpose);
    return 1;
  }
  Scratch<double> scratch(nitems);
  if (!scratch) return 0;
  getclustermedians(nclusters, nrows, ncols, data, mask, clusterid, cdata, cmask, transpose,
                    scratch.get());
  return 1;
}
