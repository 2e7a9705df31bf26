// [fronts, frontsizes] = frontrank(labels, objectives): sorts the candidates, the columns of
// objectives (smaller is better), into successive non-dominated fronts. Column f of fronts lists
// the 0-based members of front f, padded with -1; frontsizes holds the size of every front. Only
// the number of columns of labels matters.
#include "footprint.h"
#include "fronts.h"
#include "host.h"

// The texts of the errors are fixed word for word, slips included ("First input must be a column
// array of integers." for a row of doubles): users' scripts match them and the tests pin them, so
// none may be corrected.
extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 2) host::fail("Two Inputs are required.");
  if (nlhs != 2) host::fail("Two outputs are returned (fronts, frontsizes).");
  if (!mxIsDouble(prhs[0]) || mxGetM(prhs[0]) != 1)
    host::fail("First input must be a column array of integers.");
  const std::size_t n = mxGetN(prhs[0]);
  if (!host::isfulldouble(prhs[1]) || mxGetN(prhs[1]) != n)
    host::fail("Second input must be an array of doubles.");
  const std::size_t m = mxGetM(prhs[1]);
  host::fitsint(m, n);
  // Work larger than the process could ever hold is refused before anything is created: the
  // arrays would be granted and the process killed while they are filled.
  if (!common::fitsinmemory(frontrank::footprint(n, m))) host::fail("Out of memory.");

  // The outputs come first: the host reclaims them if the call fails, while every buffer of ours
  // is taken afterwards and released before any error, and on return by the destructor.
  mxArray* fronts = mxCreateDoubleMatrix(n, n, mxREAL);
  mxArray* frontsizes = mxCreateDoubleMatrix(n, 1, mxREAL);
  host::Buffers buffers;
  const int ncandidates = static_cast<int>(n), nobjectives = static_cast<int>(m);
  // Every size below is part of the footprint checked above, so none overflows.
  const std::size_t nwords = frontrank::words(ncandidates);
  int* dominatorcount = buffers.take<int>(n);
  auto* dominated = buffers.take<std::uint64_t>(n * nwords);
  double* values = buffers.take<double>(frontrank::valuecount(ncandidates, nobjectives));

  frontrank::indsort(ncandidates, nobjectives, mxGetPr(prhs[1]), values, dominatorcount, dominated);
  frontrank::fsort(ncandidates, dominatorcount, dominated, mxGetPr(fronts), mxGetPr(frontsizes));
  plhs[0] = fronts;
  plhs[1] = frontsizes;
}
