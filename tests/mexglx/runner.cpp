// The tests of the MATLAB plug-in files through the stand-in host:
//   mexglx_runner DIR SUFFIX RESULTS CASES
// loads DIR/avgpart SUFFIX, DIR/reppart SUFFIX and DIR/frontrank SUFFIX with dlopen, checks what
// each file exports and imports, runs the table of cases, the random cases against the library
// (writing their results to RESULTS and the calls to CASES), the allocation-failure sweeps, the
// host layer's buffers, exp and log at the plug-ins' versions and, in the 32-bit build, the
// library's own calls whose working sizes pass 32 bits, and ends with "N passed, N failed".
#include <cstdio>

#include "cases.h"
#include "exports.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s DIR SUFFIX RESULTS CASES\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1], suffix = argv[2];
  mexglx::Plugins p{mexglx::load("avgpart", dir + "/avgpart" + suffix),
                    mexglx::load("reppart", dir + "/reppart" + suffix),
                    mexglx::load("frontrank", dir + "/frontrank" + suffix)};
  bool loaded = true;
  for (const mexglx::Plugin* plugin : {&p.avgpart, &p.reppart, &p.frontrank}) {
    mexglx::check(plugin->entry != nullptr, plugin->name + " loads with its mexFunction");
    loaded &= plugin->entry != nullptr;
    mexglx::checkexports(*plugin);
  }
  if (loaded) {
    mexglx::runcases(p);
    mexglx::runrandom(p, argv[3], argv[4]);
    mexglx::runfailures(p);
  }
  mexglx::runbuffers();
  mexglx::runmathversions();
  mexglx::runlimits();
  return mexglx::summary();
}
