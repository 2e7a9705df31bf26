// The table of cases run through the plug-ins' entry points, and the runs built on it.
#ifndef TESTS_MEXGLX_CASES_H
#define TESTS_MEXGLX_CASES_H

#include "harness.h"

namespace mexglx {

struct Plugins {
  Plugin avgpart, reppart, frontrank;
};

// Every error message (the first failing check only), the k and seed edge cases and frontrank's
// examples, each also checked for released buffers.
void runcases(const Plugins& p);
// Random inputs whose results must equal the library's called directly, bit for bit; each
// result is also written to results (a line with the name and the error, then one line per
// double: its bits in hexadecimal), so that two builds can be compared, and each call to cases,
// so that another host can replay them.
void runrandom(const Plugins& p, const char* results, const char* cases);
// Every allocation of a few calls made to fail in turn: each failure is reported by its message
// and releases every block.
void runfailures(const Plugins& p);
// The host layer's working buffers: every error releases them, a fault of an entry point is
// reported as such.
void runbuffers();
// exp and log at the versions the plug-ins are bound to, against the default versions.
void runmathversions();
// The library called directly where its working sizes pass 32 bits (32-bit build only): the
// failure signal, not a crash.
void runlimits();

}  // namespace mexglx

#endif
