// The calls of MATLAB's plug-in interface that the entry points import, declared here under the
// names that MATLAB's libmx and libmex export (the build defines HOST_DECLARATIONS as this
// header). mxCreateDoubleMatrix is exported as mxCreateDoubleMatrix_700, its form with 32-bit
// dimensions; the other calls keep their plain names. An array is opaque to a plug-in: it is
// only ever reached through these calls.
#ifndef HOST_MATLAB_H
#define HOST_MATLAB_H

#include <cstddef>

extern "C" {

typedef struct mxArray_tag mxArray;
typedef enum { mxREAL, mxCOMPLEX } mxComplexity;

// libmx: reading arrays.
bool mxIsDouble(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsNumeric(const mxArray* a);
bool mxIsLogical(const mxArray* a);
std::size_t mxGetM(const mxArray* a);
std::size_t mxGetN(const mxArray* a);
std::size_t mxGetNumberOfElements(const mxArray* a);
// The real doubles, column-major: element (r, c) at r + c * mxGetM(a).
double* mxGetPr(const mxArray* a);
// The first element converted to double, for any numeric or logical array.
double mxGetScalar(const mxArray* a);

// libmx: a new rows x columns double matrix, owned by the host once stored in an output slot.
mxArray* mxCreateDoubleMatrix_700(std::size_t rows, std::size_t columns, mxComplexity flag);

// libmex: shows the text as the call's error and leaves the plug-in; it never returns.
void mexErrMsgTxt(const char* message);

}  // extern "C"

#define mxCreateDoubleMatrix mxCreateDoubleMatrix_700

#endif
