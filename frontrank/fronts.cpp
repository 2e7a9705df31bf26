// Non-dominated sorting (see fronts.h). indsort compares candidate i with a word's worth of
// candidates at a time, objective by objective over values laid out contiguously per objective,
// so that the comparisons vectorise; the padding beyond the last candidate is NaN and so neither
// dominates nor is dominated. The dominated sets are bits, read in increasing candidate order,
// which is the order of a list that is filled by increasing k. The rows of the dominance table are
// filled on several threads: row i and dominatorcount[i] are written by one thread only.
#include "fronts.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "parallel.h"
#include "targetclones.h"

namespace frontrank {

static_assert(std::endian::native == std::endian::little, "flags are packed from bytes in order");

std::size_t words(int ncandidates) { return (static_cast<std::size_t>(ncandidates) + 63) / 64; }

std::size_t valuecount(int ncandidates, int nobjectives) {
  return words(ncandidates) * 64 * static_cast<std::size_t>(nobjectives);
}

namespace {

// Rows first .. last-1 of the dominance table, from the values laid out objective by objective.
CLUSTER_TARGET_CLONES void dominance(int ncandidates, int nobjectives, const double values[],
                                     int first, int last, int dominatorcount[],
                                     std::uint64_t dominated[]) {
  const std::size_t nwords = words(ncandidates), stride = nwords * 64;
  for (int i = first; i < last; i++) {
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
      // Eight flags (bytes of 0 or 1, byte j of the word being flag 8 g + j on this
      // little-endian machine) at a time: the first product gathers byte j into bit 56 + j with
      // no carry between the gathered bits, the second sums the bytes into the top byte.
      std::uint64_t bits = 0;
      for (int g = 0; g < 8; g++) {
        std::uint64_t geword, leword;
        std::memcpy(&geword, ge + 8 * g, 8);
        std::memcpy(&leword, le + 8 * g, 8);
        const std::uint64_t dominates = geword & ~leword, dominatedby = leword & ~geword;
        bits |= ((dominates * 0x0102040810204080ull) >> 56) << (8 * g);
        count += static_cast<int>((dominatedby * 0x0101010101010101ull) >> 56);
      }
      row[w] = bits;
    }
    dominatorcount[i] = count;
  }
}

}  // namespace

void indsort(int ncandidates, int nobjectives, const double objectives[], double values[],
             int dominatorcount[], std::uint64_t dominated[]) {
  if (ncandidates < 1) return;
  const std::size_t nwords = words(ncandidates), stride = nwords * 64;
  for (int a = 0; a < nobjectives; a++) {
    double* v = values + a * stride;
    for (int c = 0; c < ncandidates; c++) v[c] = objectives[static_cast<std::size_t>(c) * nobjectives + a];
    for (std::size_t c = ncandidates; c < stride; c++) v[c] = NAN;
  }
  // Small tables stay on the calling thread.
  const std::size_t work = ncandidates * stride * (nobjectives + 1);
  common::Team team(common::threadsfor(work, common::kThreadWork));
  const std::size_t grain = ncandidates / (8 * static_cast<std::size_t>(team.size())) + 1;
  team.run(ncandidates, grain, [&](std::size_t begin, std::size_t end) {
    dominance(ncandidates, nobjectives, values, static_cast<int>(begin), static_cast<int>(end),
              dominatorcount, dominated);
  });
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
