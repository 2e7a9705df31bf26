// The version function that 64-bit MATLAB asks a plug-in for before calling it: the release that
// built the file and the C API it was built for. These are the values that MATLAB's own build
// writes for the separate-complex API with size_t sizes (host/matlab.h, API 730).
#include "mexapi.h"

extern "C" __attribute__((visibility("default"))) void mexfilerequiredapiversion(
    unsigned int* built_by_rel, unsigned int* target_api_ver) {
  *built_by_rel = 0x2017b;
  *target_api_ver = 0x07300000;
}
