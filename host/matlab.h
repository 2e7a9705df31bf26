// The calls of MATLAB's plug-in interface that the entry points import, declared here under the
// names that MATLAB's libmx and libmex export (the build defines HOST_DECLARATIONS as this
// header). An array is opaque to a plug-in: it is only ever reached through these calls.
//
// The build also defines HOST_MATLAB_API, the C API that the plug-ins are built for:
//   700  32-bit MATLAB (R14 on i386): sizes are 32 bits wide, and mxCreateDoubleMatrix is
//        exported as mxCreateDoubleMatrix_700;
//   730  64-bit MATLAB since 7.3, with separate real and imaginary parts (the API that MATLAB's
//        own build stamps "R2017b"): sizes are size_t, and mxCreateDoubleMatrix is exported as
//        mxCreateDoubleMatrix_730.
// Every other call keeps its plain name in both. Sizes are declared as size_t for both: on i386
// it is the 32-bit unsigned type, passed exactly as the 32-bit sizes of the 700 API.
#ifndef HOST_MATLAB_H
#define HOST_MATLAB_H

#include <cstddef>

#if HOST_MATLAB_API == 700
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_700
#elif HOST_MATLAB_API == 730
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_730
#else
#error "HOST_MATLAB_API must be 700 or 730"
#endif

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
mxArray* mxCreateDoubleMatrix(std::size_t rows, std::size_t columns, mxComplexity flag);

// libmex: shows the text as the call's error and leaves the plug-in; it never returns.
void mexErrMsgTxt(const char* message);

}  // extern "C"

#endif
