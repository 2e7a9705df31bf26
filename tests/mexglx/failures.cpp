// Every allocation of a call made to fail in turn, the first, then the second, and so on until
// a call runs without reaching the failing one: each failure must end the call with one of the
// plug-in's messages for it and leave no block and no output behind. The call that reaches no
// failing allocation ends as it always does: with outputs, or with the error of its path.
#include <cstdio>
#include <set>

#include "cases.h"

namespace mexglx {
namespace {

long exercised = 0;  // allocations made to fail, over all sweeps

void sweep(const std::string& name, const Plugin& p, int nlhs, const std::vector<Array>& inputs,
           const std::set<std::string>& messages, const std::string& finally = "") {
  std::string why;
  long failat = 1;
  for (;; failat++) {
    const Result r = run(p, nlhs, inputs, failat);
    if (!r.blocks.failed) {
      why += released(r);
      if (r.error != finally) why += "no allocation failed but \"" + r.error + "\"; ";
      break;
    }
    std::string bad = released(r);
    if (!messages.count(r.error)) bad += "error \"" + r.error + "\"; ";
    if (!bad.empty()) why += "allocation " + std::to_string(failat) + ": " + bad;
  }
  exercised += failat - 1;
  check(why.empty() && failat > 1, name + ", each of its " + std::to_string(failat - 1) +
                                       " allocations failing", why);
}

}  // namespace

void runfailures(const Plugins& p) {
  const Array data = matrix(7, 2, {0, 0.1, 5, 5.1, 9, 9.1, 4.9, 0, 0, 5, 5, 0, 0.2, 5.2});
  const std::vector<Array> in = {data, scalar(3), scalar(7)};
  const std::set<std::string> avg = {"Out of memory.", "error in cluster"};
  const std::set<std::string> rep = {"Out of memory.", "Error in cluster:distancematrix",
                                     "Error in cluster:kmedoids"};
  sweep("avgpart", p.avgpart, 2, in, avg);
  sweep("reppart", p.reppart, 1, in, rep);
  sweep("frontrank", p.frontrank, 2,
        {matrix(1, 4, {1, 1, 1, 1}), matrix(2, 4, {1, 2, 2, 1, 2, 2, 3, 3})}, {"Out of memory."});
  // The other paths that allocate: every row its own cluster, one column, two rows, a call
  // whose library step fails after the buffers are taken, no candidates, no objectives.
  sweep("avgpart k = rows", p.avgpart, 2, {data, scalar(7), scalar(1)}, avg);
  sweep("avgpart one column", p.avgpart, 2, {matrix(4, 1, {1, 2, 8, 9}), scalar(2), scalar(3)},
        avg);
  sweep("avgpart no columns", p.avgpart, 2, {matrix(3, 0, {}), scalar(2), scalar(3)}, avg);
  sweep("reppart two rows", p.reppart, 1, {matrix(2, 1, {1, 2}), scalar(2), scalar(3)}, rep);
  sweep("reppart one row", p.reppart, 1, {matrix(1, 2, {1, 2}), scalar(2), scalar(3)}, rep,
        "Error in cluster:distancematrix");
  sweep("reppart k above the rows", p.reppart, 1, {data, scalar(8), scalar(3)}, rep,
        "Error in cluster:kmedoids");
  sweep("frontrank no candidates", p.frontrank, 2, {matrix(1, 0, {}), matrix(2, 0, {})},
        {"Out of memory."});
  sweep("frontrank no objectives", p.frontrank, 2, {matrix(1, 3, {}), matrix(0, 3, {})},
        {"Out of memory."});
  std::printf("allocation failures exercised: %ld\n", exercised);
}

}  // namespace mexglx
