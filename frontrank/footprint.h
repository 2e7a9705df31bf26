// The memory of one frontrank call, which grows with the square of the candidates: the outputs
// (fronts, n x n doubles, and frontsizes, n doubles) and the working tables (dominatorcount, the
// dominated sets and the rearranged objective values). The entry point compares it with the usable
// memory before it creates anything.
#ifndef FRONTRANK_FOOTPRINT_H
#define FRONTRANK_FOOTPRINT_H

#include <climits>
#include <cstddef>
#include <cstdint>

#include "fronts.h"
#include "usablememory.h"

namespace frontrank {

// Bytes for n candidates of m objectives, saturated at common::kTooLarge; sizes beyond an int are
// too large as well (the sorting counts candidates and objectives in ints).
inline std::uint64_t footprint(std::size_t n, std::size_t m) {
  using common::bytesof;
  using common::plusbytes;
  if (n > INT_MAX || m > INT_MAX) return common::kTooLarge;
  const int ncandidates = static_cast<int>(n), nobjectives = static_cast<int>(m);
  // valuecount() counts in size_t, which a 32-bit build can overflow.
  if (m != 0 && words(ncandidates) * 64 > SIZE_MAX / m) return common::kTooLarge;
  const std::uint64_t outputs = bytesof(plusbytes(bytesof(n, n), n), sizeof(double));
  const std::uint64_t dominated = bytesof(bytesof(n, words(ncandidates)), sizeof(std::uint64_t));
  const std::uint64_t values = bytesof(valuecount(ncandidates, nobjectives), sizeof(double));
  return plusbytes(plusbytes(outputs, dominated), plusbytes(values, bytesof(n, sizeof(int))));
}

}  // namespace frontrank

#endif
