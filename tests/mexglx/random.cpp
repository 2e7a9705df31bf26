// Random inputs through the plug-ins and through the library called directly: the results must
// be the same bits. The inputs come from a fixed generator and integer arithmetic only, so that
// every build (32-bit and 64-bit) runs the same cases and can be compared through the results
// file; the cases file holds the same calls for another host to replay (tests/mexglx/replay.m
// in Octave), which writes its results in the same form.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "cases.h"
#include "reference.h"

namespace mexglx {
namespace {

std::mt19937_64 generator(20240611);
int below(int n) { return static_cast<int>(generator() % static_cast<unsigned>(n)); }
// A value on a grid of quarters (ties between distances are common) or a full-precision one.
double value(bool grid) {
  if (grid) return below(81) / 4.0;
  return static_cast<double>(generator() >> 11) * 0x1p-53 * 20.0 - 10.0;
}

// One call: its name, the plug-in, the number of outputs and the inputs, each as its shape and
// its values (exact in 17 significant digits).
void describe(std::FILE* cases, const std::string& name, const char* plugin, int nlhs,
              const std::vector<Array>& inputs) {
  std::fprintf(cases, "%s\n%s %d %zu\n", name.c_str(), plugin, nlhs, inputs.size());
  for (const Array& a : inputs) {
    std::fprintf(cases, "%zu %zu", a.rows, a.columns);
    for (std::size_t i = 0; i < a.rows * a.columns; i++)
      std::fprintf(cases, " %.17g", a.values.empty() ? 0.0 : a.values[i]);
    std::fprintf(cases, "\n");
  }
}

// The bits of a double as 16 hexadecimal digits, the form every host can write.
void writebits(std::FILE* results, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::fprintf(results, "%016" PRIx64 "\n", bits);
}

void compare(const std::string& name, const Result& r, const std::vector<Array>& expected,
             std::FILE* results) {
  std::string why = released(r);
  if (expected.empty() && r.error.empty()) why += "succeeded where the library fails; ";
  if (!expected.empty() && !r.error.empty()) why += "error \"" + r.error + "\"; ";
  for (std::size_t o = 0; o < expected.size() && o < r.outputs.size(); o++)
    if (!same(r.outputs[o], expected[o])) why += "output " + std::to_string(o) + " differs; ";
  check(why.empty(), name, why);
  std::fprintf(results, "%s:%s\n", name.c_str(), r.error.c_str());
  for (const Array& a : r.outputs)
    for (double v : a.values) writebits(results, v);
}

}  // namespace

void runrandom(const Plugins& p, const char* path, const char* casespath) {
  std::FILE* results = std::fopen(path, "w");
  std::FILE* cases = std::fopen(casespath, "w");
  if (!results || !cases) {
    check(false, "results and cases files", std::string(path) + " " + casespath);
    return;
  }
  for (int trial = 1; trial <= 50; trial++) {
    const bool medoids = trial > 25;
    const int nrows = 5 + below(60), ncols = 1 + below(4), k = 2 + below(5);
    const int seed = below(2000000001) - 1000000000;
    Array data = matrix(nrows, ncols, {});
    for (double& v : data.values) v = value(trial % 2 == 0);
    const std::string name = (medoids ? "reppart" : "avgpart") + std::string(" random ") +
                             std::to_string(trial);
    const std::vector<Array> in = {data, scalar(k), scalar(seed)};
    describe(cases, name, medoids ? "reppart" : "avgpart", medoids ? 1 : 2, in);
    if (medoids)
      compare(name, run(p.reppart, 1, in), reppart(data, k, seed), results);
    else
      compare(name, run(p.avgpart, 2, in), avgpart(data, k, seed), results);
  }
  for (int trial = 1; trial <= 40; trial++) {
    const int n = below(90), m = below(4), levels = 1 + trial % 6;
    Array objectives = matrix(m, n, {});
    for (double& v : objectives.values) v = below(levels);
    const std::string name = "frontrank random " + std::to_string(trial);
    const std::vector<Array> in = {matrix(1, n, {}), objectives};
    describe(cases, name, "frontrank", 2, in);
    compare(name, run(p.frontrank, 2, in), frontrank(objectives), results);
  }
  std::fclose(results);
  std::fclose(cases);
}

}  // namespace mexglx
