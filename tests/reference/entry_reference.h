// Plain reference of what the three plug-ins return for numeric inputs: avgpart and reppart on a
// column-major double matrix with k and seed given as doubles, frontrank on its objectives. Either
// an error text (the entry point's message, without the host's prefix) or the outputs as the
// plug-in writes them, all as doubles. Test-only, built on the partition and fronts references.
#ifndef CLUSTER_TESTS_REFERENCE_ENTRY_REFERENCE_H
#define CLUSTER_TESTS_REFERENCE_ENTRY_REFERENCE_H

#include <string>
#include <vector>

namespace reference {

struct PluginOutputs {
  std::string error;            // empty when the call succeeds
  std::vector<double> ids;      // nrows x 1
  int centroidrows = 0;         // avgpart only: k x ncols, column-major
  int centroidcols = 0;
  std::vector<double> centroids;
};

// A scalar input's first double truncated toward zero; NaN, or a truncated value outside the int
// range, gives the smallest int.
int truncate_to_int(double value);

PluginOutputs avgpart(int nrows, int ncols, const double data[], double k, double seed);
PluginOutputs reppart(int nrows, int ncols, const double data[], double k, double seed);

struct FrontOutputs {
  std::vector<double> fronts;      // ncandidates x ncandidates, column-major
  std::vector<double> frontsizes;  // ncandidates x 1
};

// objectives: nobjectives x ncandidates column-major, that is candidate by candidate.
FrontOutputs frontrank(int ncandidates, int nobjectives, const double objectives[]);

}  // namespace reference

#endif
