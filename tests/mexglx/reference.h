// The results the plug-ins must give, computed by calling the library (and, for frontrank, the
// non-dominated sorting) directly in the order the entry points document. Each returns the
// outputs in order, or nothing when the library reports its failure.
#ifndef TESTS_MEXGLX_REFERENCE_H
#define TESTS_MEXGLX_REFERENCE_H

#include <vector>

#include "harness.h"

namespace mexglx {

// data: a double matrix whose rows are the items; k above 1.
std::vector<Array> avgpart(const Array& data, int k, int seed);
std::vector<Array> reppart(const Array& data, int k, int seed);
// objectives: candidates are its columns.
std::vector<Array> frontrank(const Array& objectives);

}  // namespace mexglx

#endif
