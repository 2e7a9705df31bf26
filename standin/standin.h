// The stand-in host: a small libmx/libmex/libmat of our own that implements the calls the
// plug-ins import (host/matlab.h), so that the real plug-in files can be loaded and run by a test
// without MATLAB. This header is what a test uses: it builds input arrays, calls an entry point
// the way the host does and reads the outputs back.
#ifndef STANDIN_STANDIN_H
#define STANDIN_STANDIN_H

#include <cstddef>

#include "matlab.h"

namespace standin {

#define STANDIN_EXPORT __attribute__((visibility("default")))

// The classes of array a test can hand to a plug-in. Each stores its elements in its own width
// (a char is 16 bits), so that a plug-in that read one as doubles would run off its end.
enum class Class { Double, Single, Int8, Uint8, Int16, Int32, Logical, Char, Cell, Struct };

// A rows x columns array of the class; values (column-major, rows * columns of them, or null for
// zeros) are converted to the class. A sparse array keeps only its nonzero values; a complex one
// gets an imaginary part of ones. Cells and structs hold no values.
STANDIN_EXPORT mxArray* create(Class c, std::size_t rows, std::size_t columns,
                               const double* values = nullptr, bool sparse = false,
                               bool complex = false);
STANDIN_EXPORT void destroy(mxArray* a);
// Arrays that exist now (created and not destroyed).
STANDIN_EXPORT std::size_t livearrays();

using MexFunction = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// The outcome of one call: the error text when the entry point raised one (null otherwise), and
// how many arrays that the call created were reclaimed by the host because no output slot held
// them when the call ended.
struct Outcome {
  const char* error;
  int reclaimed;
};

// Calls entry with nlhs and the inputs as the host does: the nlhs (at least one) output slots
// start null; when the entry point raises an error it is left by a long jump, every array it
// created is reclaimed and every slot is null again. The caller owns the arrays left in the slots.
STANDIN_EXPORT Outcome call(MexFunction entry, int nlhs, mxArray* plhs[], int nrhs,
                            const mxArray* prhs[]);

// Ends the current call with the message as its error (what mexErrMsgTxt does). Outside a call
// it reports the fault and aborts.
[[noreturn]] STANDIN_EXPORT void raise(const char* message);

}  // namespace standin

#endif
