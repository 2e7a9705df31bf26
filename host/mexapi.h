// The calls of the plug-in interface that the entry points use. The Octave build takes them from
// Octave's own mex.h; a build against another host (MATLAB for 32-bit Linux, the stand-in host of
// the tests) defines HOST_DECLARATIONS as a header of our own that declares the same calls.
#ifndef HOST_MEXAPI_H
#define HOST_MEXAPI_H

#if defined(HOST_DECLARATIONS)
#include HOST_DECLARATIONS
#else
#include <mex.h>
#endif

#endif
