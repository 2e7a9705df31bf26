// The checks of a plug-in file's exports, imports, recorded libraries and version text.
#ifndef TESTS_MEXGLX_EXPORTS_H
#define TESTS_MEXGLX_EXPORTS_H

#include "harness.h"

namespace mexglx {
void checkexports(const Plugin& p);
}

#endif
