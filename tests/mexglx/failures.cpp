// Every allocation of a call made to fail in turn, the first, then the second, and so on until
// a call runs without reaching the failing one: each failure must end the call with one of the
// plug-in's messages for it and leave no block and no output behind.
#include <set>

#include "cases.h"

namespace mexglx {
namespace {

void sweep(const std::string& name, const Plugin& p, int nlhs, const std::vector<Array>& inputs,
           const std::set<std::string>& messages) {
  std::string why;
  long failat = 1;
  for (;; failat++) {
    const Result r = run(p, nlhs, inputs, failat);
    if (!r.blocks.failed) {
      why += released(r);
      if (!r.error.empty()) why += "no allocation failed but \"" + r.error + "\"; ";
      break;
    }
    std::string bad = released(r);
    if (!messages.count(r.error)) bad += "error \"" + r.error + "\"; ";
    if (!bad.empty()) why += "allocation " + std::to_string(failat) + ": " + bad;
  }
  check(why.empty() && failat > 1, name + ", each of its " + std::to_string(failat - 1) +
                                       " allocations failing", why);
}

}  // namespace

void runfailures(const Plugins& p) {
  const Array data = matrix(7, 2, {0, 0.1, 5, 5.1, 9, 9.1, 4.9, 0, 0, 5, 5, 0, 0.2, 5.2});
  const std::vector<Array> in = {data, scalar(3), scalar(7)};
  sweep("avgpart", p.avgpart, 2, in, {"Out of memory.", "error in cluster"});
  sweep("reppart", p.reppart, 1, in,
        {"Out of memory.", "Error in cluster:distancematrix", "Error in cluster:kmedoids"});
  sweep("frontrank", p.frontrank, 2,
        {matrix(1, 4, {1, 1, 1, 1}), matrix(2, 4, {1, 2, 2, 1, 2, 2, 3, 3})}, {"Out of memory."});
}

}  // namespace mexglx
