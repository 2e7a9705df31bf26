// The host layer's working buffers, driven by entry points of this file through the stand-in
// host: every error raised after a Buffers exists releases its blocks, though the host leaves by
// a long jump that runs no destructor; a seventeenth block or a second Buffers is a fault of the
// entry point, reported by its own error and not as exhausted memory; and after an error the
// next call starts afresh.
#include "cases.h"
#include "host.h"

namespace mexglx {
namespace {

void takethree(int, mxArray*[], int, const mxArray*[]) {
  host::Buffers buffers;
  buffers.take<double>(10);
  buffers.matrix<int>(3, 4);
  host::fail("raised with three blocks");
}

void takeseventeen(int, mxArray*[], int, const mxArray*[]) {
  host::Buffers buffers;
  for (int i = 0; i < 17; i++) buffers.take<char>(1);
}

void twobuffers(int, mxArray*[], int, const mxArray*[]) {
  host::Buffers buffers;
  buffers.take<char>(8);
  host::Buffers second;
}

void toolarge(int, mxArray*[], int, const mxArray*[]) {
  host::Buffers buffers;
  buffers.take<char>(8);
  host::fitsint(2, 2147483648u);
}

void returns(int, mxArray* plhs[], int, const mxArray*[]) {
  host::Buffers buffers;
  buffers.take<double>(16);
  plhs[0] = host::filled(1, 1, 2.0);
}

}  // namespace

void runbuffers() {
  const Plugin plugin{"host", "", nullptr, nullptr, nullptr};
  struct Entry {
    const char* name;
    standin::MexFunction entry;
    const char* error;
  };
  const Entry entries[] = {
      {"an error after three blocks", takethree, "raised with three blocks"},
      {"a seventeenth block", takeseventeen,
       "Internal error: more working buffers than a call may hold."},
      {"a second Buffers", twobuffers, "Internal error: a second set of working buffers."},
      {"a shape past int", toolarge, "Input too large: more than 2147483647 rows or columns."},
      {"a call after the errors", returns, ""},
  };
  for (const Entry& e : entries) {
    Plugin p = plugin;
    p.entry = e.entry;
    const Result r = run(p, 1, {});
    std::string why = released(r);
    if (r.error != e.error) why += "error \"" + r.error + "\"; ";
    check(why.empty(), std::string("host buffers: ") + e.name, why);
  }
}

}  // namespace mexglx
