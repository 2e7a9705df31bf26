// The version text that a MATLAB host asks a plug-in for before calling it.
#include "mexapi.h"

extern "C" const char* mexVersion() { return "MATLAB R14 native"; }
