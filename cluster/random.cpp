// The library's random generator and random partitions. The generator is L'Ecuyer's (1988)
// combined multiplicative congruential generator, each component stepped by Schrage's method so
// that no intermediate value leaves a 32-bit int. Its state lives here and nowhere else: after
// set_seed(s) the draws form the one sequence that s determines, each continuing from the state
// words the previous draw left.
#include <cmath>
#include <cstdlib>

#include "internal.h"

namespace {

int initseed = 1;
int s1 = 0;
int s2 = 0;
// True until the first draw of the current seed's sequence has taken its state words.
bool fresh = true;

// One binomial draw of n trials with success probability p, 0 < p <= 1/2, n >= 0: inversion
// below n*p = 30, the BTPE algorithm of Kachitvichyanukul and Schmeiser (1988) at or above it.
int binomial(int n, double p) {
  const double q = 1 - p;
  if (n * p < 30.0) {
    const double s = p / q;
    const double a = (n + 1) * s;
    double r = std::exp(n * std::log(q));
    double u = cluster::uniform();
    int x = 0;
    // Stopping at n only cuts short the case where rounding leaves u above the whole mass; the
    // plain loop would then never end, because r is 0 from x = n + 1 on.
    while (u >= r && x < n) {
      u -= r;
      x++;
      r *= (a / x - s);
    }
    return x;
  }

  const double ffm = n * p + p;
  const int m = static_cast<int>(ffm);
  const double npq = n * p * q;
  const double p1 = std::floor(2.195 * std::sqrt(npq) - 4.6 * q) + 0.5;
  const double xm = m + 0.5;
  const double xl = xm - p1;
  const double xr = xm + p1;
  const double c = 0.134 + 20.5 / (15.3 + m);
  double al = (ffm - xl) / (ffm - xl * p);
  const double xll = al * (1 + 0.5 * al);
  al = (xr - ffm) / (xr * q);
  const double xlr = al * (1 + 0.5 * al);
  const double p2 = p1 * (1 + 2 * c);
  const double p3 = p2 + c / xll;
  const double p4 = p3 + c / xlr;

  for (;;) {
    const double u = cluster::uniform() * p4;
    double v = cluster::uniform();
    if (u <= p1) return static_cast<int>(xm - p1 * v + u);
    // x is held as a truncated double until it is known to lie in 0 .. n, so that no
    // conversion to int can overflow.
    double x;
    if (u <= p2) {
      const double y = xl + (u - p1) / c;
      v = v * c + 1 - std::fabs(m - y + 0.5) / p1;
      if (v > 1) continue;
      x = std::trunc(y);
    } else if (u > p3) {
      x = std::trunc(xr - std::log(v) / xlr);
      if (x > n) continue;
      v = (u - p3) * v * xlr;
    } else {
      x = std::trunc(xl + std::log(v) / xll);
      if (x < 0) continue;
      v = (u - p2) * v * xll;
    }
    const int ix = static_cast<int>(x);
    const int k = std::abs(ix - m);
    if (k <= 20 || k >= 0.5 * n * p * q - 1) {
      // Explicit evaluation of f(x)/f(m) by the recurrence of the binomial probabilities.
      double f = 1;
      const double s = p / q;
      const double a = (n + 1) * s;
      if (m < ix) {
        for (int i = m + 1; i <= ix; i++) f *= (a / i - s);
      } else if (m > ix) {
        for (int i = ix + 1; i <= m; i++) f /= (a / i - s);
      }
      if (v <= f) return ix;
      continue;
    }
    // Squeeze with the bounds on log(f(x)/f(m)), then the final test with Stirling's correction.
    const double kd = k;
    const double amaxp = (kd / npq) * ((kd * (kd / 3.0 + 0.625) + 0.1666666666666) / npq + 0.5);
    const double ynorm = -(kd * kd) / (2.0 * n * p * q);
    const double alv = std::log(v);
    if (alv < ynorm - amaxp) return ix;
    if (alv > ynorm + amaxp) continue;
    const double x1 = ix + 1.0;
    const double f1 = m + 1.0;
    const double z = n + 1.0 - m;
    const double w = n - ix + 1.0;
    auto stirling = [](double t) {
      const double t2 = t * t;
      return (13860 - (462 - (132 - (99 - 140 / t2) / t2) / t2) / t2) / t / 166320;
    };
    const double bound = xm * std::log(f1 / x1) + (n - m + 0.5) * std::log(z / w) +
                         (ix - m) * std::log(w * p / (x1 * q)) + stirling(f1) + stirling(z) +
                         stirling(x1) + stirling(w);
    if (alv <= bound) return ix;
  }
}

}  // namespace

void set_seed(int seed) {
  initseed = seed;
  fresh = true;
}

namespace cluster {

double uniform() {
  if (fresh) {
    std::srand(static_cast<unsigned>(initseed));
    s1 = std::rand();
    s2 = std::rand();
    fresh = false;
  }
  int k = s1 / 53668;
  s1 = 40014 * (s1 - k * 53668) - k * 12211;
  if (s1 < 0) s1 += 2147483563;
  k = s2 / 52774;
  s2 = 40692 * (s2 - k * 52774) - k * 3791;
  if (s2 < 0) s2 += 2147483399;
  int z = s1 - s2;
  if (z < 1) z += 2147483562;
  return z * 4.656613057391769e-10;
}

void randomassign(int nclusters, int nitems, int ids[]) {
  int pos = 0;
  if (nclusters >= 2) {
    int spare = nitems - nclusters;
    for (int i = 0; i < nclusters - 1; i++) {
      const double p = 1.0 / (nclusters - i);
      const int b = binomial(spare, p);
      for (int j = 0; j <= b; j++) ids[pos + j] = i;
      pos += b + 1;
      spare -= b;
    }
  }
  for (; pos < nitems; pos++) ids[pos] = nclusters - 1;
  for (int i = 0; i < nitems; i++) {
    const int j = i + static_cast<int>(uniform() * (nitems - i));
    const int t = ids[i];
    ids[i] = ids[j];
    ids[j] = t;
  }
}

}  // namespace cluster
