// libmex of the stand-in host: of the calls into MATLAB's interpreter the plug-ins use only the
// error, which ends the call by the long jump of standin::call.
#include "standin.h"

extern "C" void mexErrMsgTxt(const char* message) { standin::raise(message); }
