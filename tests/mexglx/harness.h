// What the tests of the MATLAB plug-ins share: a loaded plug-in file, inputs described by value,
// one call through the stand-in host with its blocks counted, and the pass/fail tally.
#ifndef TESTS_MEXGLX_HARNESS_H
#define TESTS_MEXGLX_HARNESS_H

#include <string>
#include <vector>

#include "allocator.h"
#include "standin.h"

namespace mexglx {

struct Plugin {
  std::string name, path;
  standin::MexFunction entry;
  const char* (*version)();                      // mexVersion (32-bit MATLAB)
  void (*apiversion)(unsigned*, unsigned*);      // mexfilerequiredapiversion (64-bit MATLAB)
};
// Loads a plug-in with dlopen and looks up its entry points (null when missing).
Plugin load(const std::string& name, const std::string& path);

// An input array, or an output read back: its class, shape and column-major values (none
// held: all zeros).
struct Array {
  standin::Class c = standin::Class::Double;
  std::size_t rows = 0, columns = 0;
  std::vector<double> values;
  bool sparse = false, complex = false;
};
Array matrix(std::size_t rows, std::size_t columns, std::vector<double> values);
Array scalar(double value);
// A double matrix of zeros that the test does not hold in memory (for inputs too big to copy).
Array zeros(std::size_t rows, std::size_t columns);
Array of(standin::Class c, const Array& a);  // the same shape and values in another class
Array sparse(const Array& a);
Array complex(const Array& a);  // the same real parts, with an imaginary part
Array text(const char* s);      // a 1 x n char array
Array cell();                   // a 1 x 1 cell
Array record();                 // a 1 x 1 struct

// One call of a plug-in: the error raised (empty when none), the outputs, and what the
// allocator and the host saw: blocks still held afterwards, whether the chosen allocation
// failed, arrays the host reclaimed.
struct Result {
  std::string error;
  std::vector<Array> outputs;
  standin::allocator::Count blocks;
  int reclaimed;
};
// Calls p with nlhs outputs and the inputs; the failat-th allocation fails (0: none).
Result run(const Plugin& p, int nlhs, const std::vector<Array>& inputs, long failat = 0);

// The checks every call must pass: no block left behind, no array created but not returned, and
// after an error no output. Empty when all hold; otherwise what went wrong.
std::string released(const Result& r);

// Bit-for-bit equality of doubles (NaN equals NaN of the same bits), and of shapes.
bool same(const Array& a, const Array& b);
std::string show(const Array& a);

// The tally: every case is one check, printed when it fails.
void check(bool ok, const std::string& name, const std::string& why = "");
int summary();  // prints "N passed, N failed"; the exit status

}  // namespace mexglx

#endif
