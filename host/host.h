// The layer over the plug-in interface that the three entry points share: reading inputs, creating
// outputs, holding working buffers and raising errors. The host may leave an entry point by a long
// jump when it raises an error, so that no destructor runs: every buffer lives in a Buffers, the
// live Buffers is known to fail(), and fail() releases it before it raises.
#ifndef HOST_HOST_H
#define HOST_HOST_H

#include <cstddef>

#include "mexapi.h"

namespace host {

// Releases every block of the live Buffers, then shows message to the user as the call's error
// and ends the call: never returns.
[[noreturn]] void fail(const char* message);

// A full (not sparse) array of doubles; of a complex one the real parts are read.
bool isfulldouble(const mxArray* a);
// Exactly 1 x 1.
bool isonebyone(const mxArray* a);
// At least one real number or logical to read by value (not char, cell, struct, ...).
bool hasnumber(const mxArray* a);

// The value of the first element truncated toward zero to an int; NaN and values outside the
// range of a 32-bit int give the smallest int.
int readint(const mxArray* a);

// A new real double matrix of rows x columns with every element set to value.
mxArray* filled(std::size_t rows, std::size_t columns, double value);

// The working buffers of one call. Every block comes through take(); when one cannot be had, the
// call ends with "Out of memory.". A Buffers makes itself the live one while it exists (one per
// call; a second one, like a seventeenth block, is a fault of the entry point and ends the call
// with "Internal error: ..."), so that every error raised through fail() releases its blocks
// first: no error path can leave a buffer behind. The destructor releases them on the way out.
class Buffers {
 public:
  Buffers();
  ~Buffers();
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;

  // count * size bytes, uninitialised; the size is computed without overflow.
  void* take(std::size_t count, std::size_t size);
  template <class T>
  T* take(std::size_t count) {
    return static_cast<T*>(take(count, sizeof(T)));
  }
  // rows x columns of T, uninitialised, held by row pointers (the rows lie in one block).
  template <class T>
  T** matrix(std::size_t rows, std::size_t columns) {
    if (columns != 0 && rows > static_cast<std::size_t>(-1) / columns) host::fail("Out of memory.");
    T* block = take<T>(rows * columns);
    T** pointers = take<T*>(rows);
    for (std::size_t r = 0; r < rows; r++) pointers[r] = block + r * columns;
    return pointers;
  }
  void release();

 private:
  static constexpr int kCapacity = 16;
  void* blocks_[kCapacity];
  int count_ = 0;
};

// Ends the call with a clear error when an input of rows x columns is too large for the library's
// int sizes.
void fitsint(std::size_t rows, std::size_t columns);

// A column-major double input as the library reads data: row pointers to a copy of its values, a
// mask of ones and unit weights. The shape must fit an int (fitsint).
struct RowMatrix {
  int nrows, ncols;
  double** data;
  int** mask;
  double* weight;
};
RowMatrix copyrows(const mxArray* a, Buffers& buffers);

}  // namespace host

#endif
