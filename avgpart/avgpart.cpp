// [ids, centroids] = avgpart(data, k, seed): k-means of the rows of data (Euclidean distance,
// arithmetic means, three passes from random partitions drawn from seed). ids are the 1-based
// cluster numbers of the rows; centroids has one row per cluster.
#include "cluster.h"
#include "host.h"

// The texts of the errors are fixed word for word, typos included ("First input must a double
// array."): users' scripts match them and the tests pin them, so none may be corrected.
extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 3) host::fail("Three Inputs are required (data, k, seed).");
  if (nlhs != 2) host::fail("Two Outputs are returned (ids, centroids).");
  if (!host::isfulldouble(prhs[0])) host::fail("First input must a double array.");
  const std::size_t nrows = mxGetM(prhs[0]), ncols = mxGetN(prhs[0]);
  if (!host::isonebyone(prhs[1]) || !host::hasnumber(prhs[1]))
    host::fail("Second input must be a scalar.");
  const int k = host::readint(prhs[1]);
  if (k <= 1) {
    plhs[0] = host::filled(nrows, 1, 1.0);
    plhs[1] = host::filled(1, ncols, 0.0);
    return;
  }
  if (!host::hasnumber(prhs[2])) host::fail("Third input must be a scalar.");
  set_seed(host::readint(prhs[2]));
  // More clusters than rows is kcluster's failure; raising it before anything is allocated keeps
  // a huge k from becoming an allocation of k centroid rows.
  if (static_cast<std::size_t>(k) > nrows) host::fail("error in cluster");
  host::fitsint(nrows, ncols);

  // The outputs come first: the host reclaims them if the call fails, while every buffer of ours
  // is taken afterwards and released before any error, and on return by the destructor.
  mxArray* idsoutput = mxCreateDoubleMatrix(nrows, 1, mxREAL);
  mxArray* centroidsoutput = mxCreateDoubleMatrix(k, ncols, mxREAL);
  host::Buffers buffers;
  const host::RowMatrix x = host::copyrows(prhs[0], buffers);
  int* ids = buffers.take<int>(nrows);
  double** centroids = buffers.matrix<double>(k, ncols);
  int** centroidmask = buffers.matrix<int>(k, ncols);

  double error;
  int nfound;
  kcluster(k, x.nrows, x.ncols, x.data, x.mask, x.weight, 0, 3, 'a', 'e', ids, &error, &nfound);
  if (nfound < 1) host::fail("error in cluster");
  getclustercentroids(k, x.nrows, x.ncols, x.data, x.mask, ids, centroids, centroidmask, 0,
                      'a');

  double* out = mxGetPr(idsoutput);
  for (std::size_t i = 0; i < nrows; i++) out[i] = ids[i] + 1;
  out = mxGetPr(centroidsoutput);
  for (std::size_t j = 0; j < ncols; j++)
    for (int c = 0; c < k; c++) out[c + j * k] = centroids[c][j];
  plhs[0] = idsoutput;
  plhs[1] = centroidsoutput;
}
