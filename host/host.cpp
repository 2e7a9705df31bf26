// The host layer shared by the entry points (see host.h).
#include "host.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace host {
namespace {

// The Buffers of the call in progress; one call at a time runs in a plug-in.
Buffers* live = nullptr;

}  // namespace

void fail(const char* message) {
  // The host may leave without running the destructor: the Buffers is done with here.
  if (Buffers* buffers = live) {
    live = nullptr;
    buffers->release();
  }
  mexErrMsgTxt(message);
  std::abort();  // not reached: the host does not return from an error
}

bool isfulldouble(const mxArray* a) { return mxIsDouble(a) && !mxIsSparse(a); }

bool isonebyone(const mxArray* a) { return mxGetM(a) == 1 && mxGetN(a) == 1; }

bool hasnumber(const mxArray* a) {
  return (mxIsNumeric(a) || mxIsLogical(a)) && mxGetNumberOfElements(a) > 0;
}

int readint(const mxArray* a) {
  const double value = mxGetScalar(a);
  if (!(value > INT_MIN - 1.0 && value < INT_MAX + 1.0)) return INT_MIN;
  return static_cast<int>(value);
}

mxArray* filled(std::size_t rows, std::size_t columns, double value) {
  mxArray* a = mxCreateDoubleMatrix(rows, columns, mxREAL);
  double* p = mxGetPr(a);
  for (std::size_t i = 0; i < rows * columns; i++) p[i] = value;
  return a;
}

Buffers::Buffers() {
  if (live) fail("Internal error: a second set of working buffers.");
  live = this;
}

Buffers::~Buffers() {
  release();
  live = nullptr;
}

void* Buffers::take(std::size_t count, std::size_t size) {
  if (count_ == kCapacity) fail("Internal error: more working buffers than a call may hold.");
  if (size != 0 && count > static_cast<std::size_t>(-1) / size) fail("Out of memory.");
  void* p = std::malloc(count * size == 0 ? 1 : count * size);
  if (!p) fail("Out of memory.");
  blocks_[count_++] = p;
  return p;
}

void Buffers::release() {
  while (count_ > 0) std::free(blocks_[--count_]);
}

void fitsint(std::size_t rows, std::size_t columns) {
  if (rows > INT_MAX || columns > INT_MAX)
    fail("Input too large: more than 2147483647 rows or columns.");
}

RowMatrix copyrows(const mxArray* a, Buffers& buffers) {
  const std::size_t rows = mxGetM(a), columns = mxGetN(a);
  fitsint(rows, columns);
  RowMatrix m;
  m.nrows = static_cast<int>(rows);
  m.ncols = static_cast<int>(columns);
  m.data = buffers.matrix<double>(rows, columns);
  m.mask = buffers.matrix<int>(rows, columns);
  m.weight = buffers.take<double>(columns);
  const double* values = mxGetPr(a);
  for (std::size_t j = 0; j < columns; j++) {
    for (std::size_t i = 0; i < rows; i++) {
      m.data[i][j] = values[i + j * rows];
      m.mask[i][j] = 1;
    }
    m.weight[j] = 1.0;
  }
  return m;
}

}  // namespace host
