// exp and log as the MATLAB plug-ins call them: this file is compiled with the header that binds
// them to their first versions (host/glibc-*.h), as every file of the plug-ins is.
#include <cmath>

namespace mexglx {
double eraexp(double x) { return std::exp(x); }
double eralog(double x) { return std::log(x); }
}  // namespace mexglx
