// Plain reference implementation of non-dominated sorting (see the header). Candidate i dominates
// k when it is no worse in every objective and better in one; a comparison with NaN is neither.
#include "fronts_reference.h"

#include <cstddef>
#include <vector>

namespace reference {

namespace {

struct Domination {
  std::vector<int> dominatorcount;  // how many candidates dominate each candidate
  std::vector<int> dominatedlist;   // row i: the candidates that i dominates, in increasing order
  std::vector<int> dominatedcount;  // how many entries row i holds
};

void indsort(int n, int nobjectives, const double objectives[], Domination& d) {
  if (n < 1) return;
  const std::size_t row = static_cast<std::size_t>(n);
  d.dominatorcount.assign(row, 0);
  d.dominatedcount.assign(row, 0);
  d.dominatedlist.assign(row * row, -1);
  for (int i = 0; i < n; i++) {
    const double* vi = objectives + static_cast<std::size_t>(i) * nobjectives;
    for (int k = 0; k < n; k++) {
      if (k == i) continue;
      const double* vk = objectives + static_cast<std::size_t>(k) * nobjectives;
      int ge = 0, le = 0;
      for (int a = 0; a < nobjectives; a++) {
        if (vk[a] >= vi[a]) ge++;
        if (vk[a] <= vi[a]) le++;
      }
      if (ge == nobjectives && le < nobjectives) {
        d.dominatedlist[i * row + d.dominatedcount[i]] = k;
        d.dominatedcount[i]++;
      } else if (le == nobjectives && ge < nobjectives) {
        d.dominatorcount[i]++;
      }
    }
  }
}

void fsort(int n, Domination& d, double fronts[], double frontsizes[]) {
  if (n < 1) return;
  const std::size_t row = static_cast<std::size_t>(n);
  for (std::size_t f = 0; f < row; f++) frontsizes[f] = 0.0;
  for (std::size_t e = 0; e < row * row; e++) fronts[e] = -1.0;
  for (int i = 0; i < n; i++)
    if (d.dominatorcount[i] == 0) {
      fronts[static_cast<std::size_t>(frontsizes[0])] = i;
      frontsizes[0] += 1;
    }
  int f = 0;
  for (;;) {
    const int size = static_cast<int>(frontsizes[f]);
    if (size == 0 || size == n) break;
    for (int m = 0; m < size; m++) {
      const int g = static_cast<int>(fronts[f * row + m]);
      for (int e = 0; e < d.dominatedcount[g]; e++) {
        const int h = d.dominatedlist[g * row + e];
        d.dominatorcount[h]--;
        if (d.dominatorcount[h] == 0) {
          fronts[(f + 1) * row + static_cast<std::size_t>(frontsizes[f + 1])] = h;
          frontsizes[f + 1] += 1;
        }
      }
    }
    f++;
    if (f == n) break;
  }
}

}  // namespace

void frontrank(int ncandidates, int nobjectives, const double objectives[], double fronts[],
               double frontsizes[]) {
  Domination d;
  indsort(ncandidates, nobjectives, objectives, d);
  fsort(ncandidates, d, fronts, frontsizes);
}

}  // namespace reference
