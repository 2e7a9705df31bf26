// Non-dominated sorting (see fronts.h). indsort compares candidate i with a word's worth of
// candidates at a time, objective by objective over values laid out contiguously per objective,
// so that the comparisons vectorise; the padding beyond the last candidate is NaN and so neither
// dominates nor is dominated. The dominated sets are bits, read in increasing candidate order,
// which is the order of a list that is filled by increasing k.
#include "fronts.h"

#include <cmath>

namespace frontrank {

std::size_t words(int ncandidates) { return (static_cast<std::size_t>(ncandidates) + 63) / 64; }

std::size_t valuecount(int ncandidates, int nobjectives) {
  return words(ncandidates) * 64 * static_cast<std::size_t>(nobjectives);
}

void indsort(int ncandidates, int nobjectives, const double objectives[], double values[],
             int dominatorcount[], std::uint64_t dominated[]) {
  if (ncandidates < 1) return;
  const std::size_t nwords = words(ncandidates), stride = nwords * 64;
  for (int a = 0; a < nobjectives; a++) {
    double* v = values + a * stride;
    for (int c = 0; c < ncandidates; c++) v[c] = objectives[static_cast<std::size_t>(c) * nobjectives + a];
    for (std::size_t c = ncandidates; c < stride; c++) v[c] = NAN;
  }
  for (int i = 0; i < ncandidates; i++) {
    std::uint64_t* row = dominated + i * nwords;
    int count = 0;
    for (std::size_t w = 0; w < nwords; w++) {
      // ge[b]: candidate k = 64 w + b is no better than i in every objective; le[b]: no worse.
      unsigned char ge[64], le[64];
      for (int b = 0; b < 64; b++) ge[b] = le[b] = 1;
      for (int a = 0; a < nobjectives; a++) {
        const double* v = values + a * stride;
        const double mine = v[i];
        const double* theirs = v + w * 64;
        for (int b = 0; b < 64; b++) {
          ge[b] &= theirs[b] >= mine;
          le[b] &= theirs[b] <= mine;
        }
      }
      std::uint64_t bits = 0;
      for (int b = 0; b < 64; b++) {
        bits |= static_cast<std::uint64_t>(ge[b] & !le[b]) << b;
        count += le[b] & !ge[b];
      }
      row[w] = bits;
    }
    dominatorcount[i] = count;
  }
}

void fsort(int ncandidates, int dominatorcount[], const std::uint64_t dominated[], double fronts[],
           double frontsizes[]) {
  const std::size_t n = ncandidates > 0 ? ncandidates : 0, nwords = words(ncandidates);
  for (std::size_t i = 0; i < n * n; i++) fronts[i] = -1.0;
  for (std::size_t f = 0; f < n; f++) frontsizes[f] = 0.0;
  if (n == 0) return;

  std::size_t size = 0;
  for (std::size_t i = 0; i < n; i++)
    if (dominatorcount[i] == 0) fronts[size++] = static_cast<double>(i);
  frontsizes[0] = static_cast<double>(size);
  for (std::size_t f = 0; size != 0 && size != n;) {
    const double* front = fronts + f * n;
    double* next = fronts + (f + 1) * n;
    std::size_t nextsize = 0;
    for (std::size_t m = 0; m < size; m++) {
      const std::uint64_t* row = dominated + static_cast<std::size_t>(front[m]) * nwords;
      for (std::size_t w = 0; w < nwords; w++)
        for (std::uint64_t bits = row[w]; bits != 0; bits &= bits - 1) {
          const std::size_t h = w * 64 + __builtin_ctzll(bits);
          if (--dominatorcount[h] == 0) next[nextsize++] = static_cast<double>(h);
        }
    }
    f++;
    if (f == n) break;
    frontsizes[f] = static_cast<double>(nextsize);
    size = nextsize;
  }
}

}  // namespace frontrank
