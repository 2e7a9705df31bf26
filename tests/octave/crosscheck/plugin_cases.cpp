// Writes random inputs of the three plug-ins together with the outputs that the plain reference
// (tests/reference) gives for them, for crosscheck_plugins.m to replay through the plug-ins.
// Usage: plugin_cases FILE [CASES]. The file is a stream of native doubles:
//   count, then per case its kind (1 avgpart, 2 reppart, 3 frontrank) and
//   avgpart/reppart: nrows ncols data(column-major) k seed | errorlength error-characters,
//                    or 0 ids(nrows) [avgpart: centroidrows centroidcols centroids(column-major)]
//   frontrank:       nobjectives ncandidates objectives(column-major) | fronts frontsizes
// The inputs favour ties (small integers), NaN and infinite values, k from below 1 to above the
// row count with fractions, and seeds across the whole int range.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "entry_reference.h"

namespace {

std::mt19937_64 engine(20240611);

int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); }
double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine); }
bool chance(double p) { return real(0, 1) < p; }

// One value of a data set of the given style: 0 small integers, 1 reals, 2 integers with NaN and
// infinities now and then.
double value(int style) {
  switch (style) {
    case 0: return integer(0, 3);
    case 1: return real(-10, 10);
    default:
      if (chance(0.06)) return std::numeric_limits<double>::quiet_NaN();
      if (chance(0.03)) return chance(0.5) ? HUGE_VAL : -HUGE_VAL;
      return integer(-2, 2);
  }
}

double cluster_count(int nrows) {
  const int r = integer(0, 19);
  if (r == 0) return integer(-3, 1) - 0.5;
  if (r == 1) return integer(1, nrows + 2) + 0.999;
  if (r == 2) {
    const double odd[] = {std::nan(""), 2147483647.5, 2147483648.0, -2147483649.0, 1e10, 1.7};
    return odd[integer(0, 5)];
  }
  if (r <= 4) return nrows + integer(0, 2);
  return integer(-1, nrows);
}

double seed() {
  const int r = integer(0, 9);
  if (r == 0) return integer(-5, 5) + 0.75;
  if (r == 1) {
    const double odd[] = {std::nan(""), 0.0, -0.9, 2147483647.9, -2147483648.9, 3e9, -1e300};
    return odd[integer(0, 6)];
  }
  return integer(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

struct Writer {
  std::FILE* file;
  void put(double v) { std::fwrite(&v, sizeof v, 1, file); }
  void put(const std::vector<double>& v) {
    if (!v.empty()) std::fwrite(v.data(), sizeof(double), v.size(), file);
  }
};

void partition_case(Writer& out, int kind) {
  const bool large = chance(0.05);
  const int nrows = large ? integer(40, 120) : integer(0, 14);
  const int ncols = large ? integer(1, 12) : integer(0, 4);
  const int style = integer(0, 2);
  std::vector<double> data(static_cast<std::size_t>(nrows) * ncols);
  for (double& v : data) v = value(style);
  const double k = large ? integer(2, 13) : cluster_count(nrows);
  const double s = seed();
  const reference::PluginOutputs r = kind == 1
                                         ? reference::avgpart(nrows, ncols, data.data(), k, s)
                                         : reference::reppart(nrows, ncols, data.data(), k, s);
  out.put(kind);
  out.put(nrows);
  out.put(ncols);
  out.put(data);
  out.put(k);
  out.put(s);
  out.put(static_cast<double>(r.error.size()));
  if (!r.error.empty()) {
    for (char c : r.error) out.put(static_cast<unsigned char>(c));
    return;
  }
  out.put(r.ids);
  if (kind == 1) {
    out.put(r.centroidrows);
    out.put(r.centroidcols);
    out.put(r.centroids);
  }
}

void front_case(Writer& out) {
  const bool large = chance(0.05);
  const int ncandidates = large ? integer(50, 150) : integer(0, 20);
  const int nobjectives = integer(0, 4);
  const int style = integer(0, 2);
  std::vector<double> objectives(static_cast<std::size_t>(ncandidates) * nobjectives);
  for (double& v : objectives) v = value(style);
  const reference::FrontOutputs r =
      reference::frontrank(ncandidates, nobjectives, objectives.data());
  out.put(3);
  out.put(nobjectives);
  out.put(ncandidates);
  out.put(objectives);
  out.put(r.fronts);
  out.put(r.frontsizes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [CASES]\n", argv[0]);
    return 2;
  }
  const int count = argc > 2 ? std::atoi(argv[2]) : 3000;
  Writer out{std::fopen(argv[1], "wb")};
  if (!out.file) {
    std::perror(argv[1]);
    return 1;
  }
  out.put(count);
  for (int c = 0; c < count; c++) {
    const int kind = c % 3 + 1;
    if (kind == 3)
      front_case(out);
    else
      partition_case(out, kind);
  }
  return std::fclose(out.file) == 0 ? 0 : 1;
}
