// Fuzz target: the three plug-in files called through the stand-in host, as MATLAB calls them.
// The bytes choose the plug-in, the number of outputs and inputs, each input's class, shape,
// sparse and complex flags and values, and now and then one allocation of the call to fail.
// Every call must end in one of the plug-in's messages or in outputs that keep its promises,
// with no block and no array left behind (the stand-in host counts both).
#include <set>
#include <string>

#include "harness.h"
#include "input.h"

namespace {

using mexglx::Array;
using standin::Class;

mexglx::Plugin plugin[3];

// The messages a call may end with: the plug-in's own and the host's for outputs it cannot make.
const std::set<std::string> messages[3] = {
    {"Three Inputs are required (data, k, seed).", "Two Outputs are returned (ids, centroids).",
     "First input must a double array.", "Second input must be a scalar.",
     "Third input must be a scalar.", "error in cluster", "Out of memory."},
    {"Three inputs are required. (data, k, seed)", "One output is returned. (ids)",
     "First input must a double array.", "Second input must be a scalar.",
     "Third input must be a scalar.", "Error in cluster:distancematrix",
     "Error in cluster:kmedoids", "Out of memory."},
    {"Two Inputs are required.", "Two outputs are returned (fronts, frontsizes).",
     "First input must be a column array of integers.", "Second input must be an array of doubles.",
     "Out of memory."},
};
const char* const hostnomemory = "Out of memory. Type HELP MEMORY for your options.";

// One input: a class (doubles most often), a shape (empty, 1 x 1, row, column, matrix, or as
// many columns as the input before, which frontrank asks for), rarely sparse or complex.
Array input(fuzz::Input& in, std::size_t previouscolumns) {
  static const Class classes[] = {Class::Double, Class::Double, Class::Double, Class::Double,
                                  Class::Single, Class::Int32,  Class::Logical, Class::Char,
                                  Class::Int8,   Class::Cell,   Class::Struct};
  Array a;
  a.c = classes[in.range(0, sizeof classes / sizeof classes[0] - 1)];
  const int n = in.range(1, 8);
  switch (in.range(0, 6)) {
    case 0: a.rows = 0; a.columns = in.range(0, 3); break;
    case 1: a.rows = 1; a.columns = 1; break;
    case 2: a.rows = 1; a.columns = n; break;
    case 3: a.rows = n; a.columns = 1; break;
    case 4: a.rows = n; a.columns = in.range(1, 6); break;
    default: a.rows = in.range(0, 4); a.columns = previouscolumns; break;
  }
  const std::uint8_t flags = in.byte();
  a.sparse = flags % 16 == 1;
  a.complex = flags % 16 == 2;
  if (a.c == Class::Cell || a.c == Class::Struct) a.rows = a.columns = 1;
  a.values.resize(a.rows * a.columns);
  for (double& v : a.values) v = in.value();
  return a;
}

// What a successful call promises of its outputs.
void check_outputs(int p, const std::vector<Array>& in, const std::vector<Array>& out) {
  if (p == 0 || p == 1) {
    fuzz::require(out.size() == (p == 0 ? 2u : 1u));
    const std::size_t nrows = in[0].rows;
    const Array& ids = out[0];
    fuzz::require(ids.rows == nrows && ids.columns == 1);
    for (double id : ids.values) {
      fuzz::require(id >= 1 && id <= (p == 0 ? out[1].rows : nrows) && id == static_cast<int>(id));
      if (p == 1) fuzz::require(ids.values[static_cast<std::size_t>(id) - 1] == id);
    }
    if (p == 0) fuzz::require(out[1].columns == in[0].columns);
    return;
  }
  fuzz::require(out.size() == 2);
  const std::size_t n = in[0].columns;
  fuzz::require(out[0].rows == n && out[0].columns == n && out[1].rows == n && out[1].columns == 1);
  std::vector<int> seen(n, 0);
  for (std::size_t f = 0; f < n; f++) {
    const double size = out[1].values[f];
    fuzz::require(size >= 0 && size <= n);
    for (std::size_t r = 0; r < n; r++) {
      const double member = out[0].values[r + f * n];
      if (r < size) {
        fuzz::require(member >= 0 && member < n);
        seen[static_cast<std::size_t>(member)]++;
      } else {
        fuzz::require(member == -1);
      }
    }
  }
  for (int s : seen) fuzz::require(s == 1);
}

}  // namespace

// The plug-ins are loaded before the fuzzing starts, so that their coverage counts from the first
// input on.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* names[] = {"avgpart", "reppart", "frontrank"};
  for (int p = 0; p < 3; p++) {
    plugin[p] = mexglx::load(names[p], std::string(PLUGIN_DIR "/") + names[p] + PLUGIN_SUFFIX);
    fuzz::require(plugin[p].entry != nullptr);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input in(bytes, size);
  const int p = in.range(0, 2);
  // Mostly the counts the plug-in asks for, so that calls get past the first checks.
  const int nlhs = in.flag() ? in.range(0, 3) : (p == 1 ? 1 : 2);
  const int nrhs = in.flag() ? in.range(0, 4) : (p == 2 ? 2 : 3);
  std::vector<Array> inputs;
  for (int i = 0; i < nrhs; i++) inputs.push_back(input(in, i ? inputs.back().columns : 0));
  const std::uint8_t failing = in.byte();
  const long failat = failing < 192 ? 0 : failing - 191;

  const mexglx::Result r = mexglx::run(plugin[p], nlhs, inputs, failat);
  fuzz::require(mexglx::released(r).empty());
  if (r.error.empty()) {
    check_outputs(p, inputs, r.outputs);
  } else {
    fuzz::require(messages[p].count(r.error) || r.error == hostnomemory);
    if (r.error == "Out of memory.") fuzz::require(r.blocks.failed);  // the inputs are small
  }
  return 0;
}
