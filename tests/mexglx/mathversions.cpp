// The first versions of exp and log, which the MATLAB plug-ins are bound to, give the same bits as
// the default versions that every other build calls: on the values where they could differ
// (overflow, underflow, subnormal results, zero, infinite and NaN arguments) and on a million
// values spread over the whole range of each function. The one difference is the sign of the NaN
// that log gives for a negative argument (a domain error); the plug-ins take logarithms only of
// positive values (the binomial draws of the random partitions), and there both give NaN.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "cases.h"

namespace mexglx {

double eraexp(double x);
double eralog(double x);

namespace {

bool samebits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

void runmathversions() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> edges = {0.0, -0.0, 1.0, -1.0, 709.78, 709.79, 710.0, -708.4, -745.1,
                               -745.2, -746.0, 1e-320, 5e-324, -5e-324, 1e308, inf, -inf,
                               std::numeric_limits<double>::quiet_NaN(), 0x1p-1022, 0x1.fp-1023};
  std::mt19937_64 generator(7);
  for (int i = 0; i < 1000000; i++) {
    std::uint64_t bits = generator();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    edges.push_back(v);
    edges.push_back(static_cast<double>(generator() >> 11) * 0x1p-53 * 1500.0 - 750.0);
  }
  long expdiffer = 0, logdiffer = 0;
  for (double x : edges) {
    expdiffer += !samebits(eraexp(x), std::exp(x));
    if (x < 0)
      logdiffer += !(std::isnan(eralog(x)) && std::isnan(std::log(x)));
    else
      logdiffer += !samebits(eralog(x), std::log(x));
  }
  check(expdiffer == 0, "exp of the plug-ins' version gives the default version's bits",
        std::to_string(expdiffer) + " values differ");
  check(logdiffer == 0,
        "log of the plug-ins' version gives the default version's bits (NaN below zero)",
        std::to_string(logdiffer) + " values differ");
}

}  // namespace mexglx
