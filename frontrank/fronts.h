// Non-dominated sorting: the domination analysis of every pair of candidates (indsort) and the
// peeling of successive fronts (fsort). Smaller objective values are better; candidate i dominates
// k when it is no worse in every objective and better in at least one. A comparison with NaN is
// neither, so a candidate with a NaN objective neither dominates nor is dominated.
#ifndef FRONTRANK_FRONTS_H
#define FRONTRANK_FRONTS_H

#include <cstddef>
#include <cstdint>

namespace frontrank {

// Bit k of row i of the dominated sets says that candidate i dominates candidate k; a row is
// words(ncandidates) 64-bit words, bit k in word k / 64 at position k % 64.
std::size_t words(int ncandidates);

// Room for the objective values rearranged objective by objective, padded to whole words.
std::size_t valuecount(int ncandidates, int nobjectives);

// objectives: candidate c's nobjectives values at c * nobjectives onward (column-major input).
// values: scratch of valuecount() doubles. Fills dominatorcount (ncandidates ints, the number of
// candidates that dominate each) and dominated (ncandidates rows of words() words).
void indsort(int ncandidates, int nobjectives, const double objectives[], double values[],
             int dominatorcount[], std::uint64_t dominated[]);

// Writes the ncandidates x ncandidates column-major fronts (column f: the 0-based members of front
// f in the order they joined it, then -1) and frontsizes (ncandidates entries). dominatorcount is
// counted down. With no candidates nothing is read or written.
void fsort(int ncandidates, int dominatorcount[], const std::uint64_t dominated[], double fronts[],
           double frontsizes[]);

}  // namespace frontrank

#endif
