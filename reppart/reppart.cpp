// ids = reppart(data, k, seed): k-medoids of the rows of data on their Euclidean distance matrix
// (three passes from random partitions drawn from seed). Every row gets the 1-based row number of
// the medoid of its cluster, so clusters are named by their medoid rows.
#include <cstdlib>

#include "cluster.h"
#include "host.h"

namespace {

// Releases a distance matrix of nitems items the way the library lays it out.
void freedistances(double** distmatrix, int nitems) {
  for (int i = 1; i < nitems; i++) std::free(distmatrix[i]);
  std::free(distmatrix);
}

}  // namespace

// The texts of the errors are fixed word for word, typos included ("First input must a double
// array."): users' scripts match them and the tests pin them, so none may be corrected.
extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 3) host::fail("Three inputs are required. (data, k, seed)");
  if (nlhs != 1) host::fail("One output is returned. (ids)");
  if (!host::isfulldouble(prhs[0])) host::fail("First input must a double array.");
  const std::size_t nrows = mxGetM(prhs[0]), ncols = mxGetN(prhs[0]);
  if (!host::isonebyone(prhs[1]) || !host::hasnumber(prhs[1]))
    host::fail("Second input must be a scalar.");
  const int k = host::readint(prhs[1]);
  if (k <= 1) {
    plhs[0] = host::filled(nrows, 1, 1.0);
    return;
  }
  if (!host::hasnumber(prhs[2])) host::fail("Third input must be a scalar.");
  set_seed(host::readint(prhs[2]));
  host::fitsint(nrows, ncols);

  // The output comes first: the host reclaims it if the call fails, while every buffer of ours
  // is taken afterwards and released before any error, and on return by the destructor.
  mxArray* idsoutput = mxCreateDoubleMatrix(nrows, 1, mxREAL);
  host::Buffers buffers;
  const host::RowMatrix x = host::copyrows(prhs[0], buffers);
  int* ids = buffers.take<int>(nrows);

  double** distmatrix = distancematrix(x.nrows, x.ncols, x.data, x.mask, x.weight, 'e', 0);
  if (!distmatrix) host::fail("Error in cluster:distancematrix");
  double error;
  int nfound;
  kmedoids(k, x.nrows, distmatrix, 3, ids, &error, &nfound);
  freedistances(distmatrix, x.nrows);
  if (nfound < 1) host::fail("Error in cluster:kmedoids");

  double* out = mxGetPr(idsoutput);
  for (std::size_t i = 0; i < nrows; i++) out[i] = ids[i] + 1;
  plhs[0] = idsoutput;
}
