// Vectors of doubles for the loops that handle several items or clusters at once, and the
// per-dimension terms of the closed-form distances on them. A sum gathered in one lane has the
// bits of the same sum gathered alone.
#ifndef CLUSTER_LANES_H
#define CLUSTER_LANES_H

#include <cmath>
#include <cstring>

namespace cluster {

constexpr int lanes = 4;

// Four lanes of doubles; every operation on it is the IEEE operation on each lane. The compiler
// maps it onto the widest vector unit of the target (two SSE2 registers, or one AVX register).
typedef double quad __attribute__((vector_size(32)));
typedef long long quadbits __attribute__((vector_size(32)));

// Four doubles from and to memory that need not be aligned for the vector.
inline void loadquad(quad& q, const double* p) { std::memcpy(&q, p, sizeof q); }
inline void storequad(double* p, const quad& q) { std::memcpy(p, &q, sizeof q); }

// What a loop sums per pair and dimension: (x - y)^2, |x - y| or x * y.
enum class Sum { squared, absolute, product };

template <Sum kind>
inline double term(double x, double y) {
  if (kind == Sum::squared) return (x - y) * (x - y);
  if (kind == Sum::absolute) return std::fabs(x - y);
  return x * y;
}

// Adds four terms to four sums. Vectors are passed by reference: passed by value, a wide vector
// would change the calling convention between the AVX2 and baseline versions of a loop.
template <Sum kind>
inline void accumulate(quad& sum, double x, const quad& y) {
  if (kind == Sum::product) {
    sum += x * y;
    return;
  }
  const quad difference = x - y;
  if (kind == Sum::squared) {
    sum += difference * difference;
    return;
  }
  const quadbits magnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL,
                              0x7fffffffffffffffLL};
  sum += reinterpret_cast<quad>(reinterpret_cast<quadbits>(difference) & magnitude);
}

// Rows r[0..3] from column d on, turned into four vectors of four: out[k] = {r[0][d + k],
// r[1][d + k], r[2][d + k], r[3][d + k]}.
__attribute__((always_inline)) inline void transposefour(const double* const r[], int d,
                                                         quad out[]) {
  quad a, b, c, e;
  loadquad(a, r[0] + d);
  loadquad(b, r[1] + d);
  loadquad(c, r[2] + d);
  loadquad(e, r[3] + d);
  const quad ab0 = __builtin_shufflevector(a, b, 0, 4, 2, 6);
  const quad ab1 = __builtin_shufflevector(a, b, 1, 5, 3, 7);
  const quad ce0 = __builtin_shufflevector(c, e, 0, 4, 2, 6);
  const quad ce1 = __builtin_shufflevector(c, e, 1, 5, 3, 7);
  out[0] = __builtin_shufflevector(ab0, ce0, 0, 1, 4, 5);
  out[1] = __builtin_shufflevector(ab1, ce1, 0, 1, 4, 5);
  out[2] = __builtin_shufflevector(ab0, ce0, 2, 3, 6, 7);
  out[3] = __builtin_shufflevector(ab1, ce1, 2, 3, 6, 7);
}

}  // namespace cluster

#endif
