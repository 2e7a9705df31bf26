// Plain reference implementation of non-dominated sorting: the domination analysis of every
// ordered pair of candidates with an ncandidates x ncandidates list of dominated candidates, then
// the peeling of fronts, one statement per documented step. Test-only.
#ifndef CLUSTER_TESTS_REFERENCE_FRONTS_REFERENCE_H
#define CLUSTER_TESTS_REFERENCE_FRONTS_REFERENCE_H

namespace reference {

// indsort then fsort on ncandidates candidates, candidate c's nobjectives values at
// objectives[c * nobjectives] onward: fronts is ncandidates x ncandidates column-major (column f
// holds the 0-based members of front f in joining order, then -1), frontsizes ncandidates entries.
// With no candidates nothing is read or written.
void frontrank(int ncandidates, int nobjectives, const double objectives[], double fronts[],
               double frontsizes[]);

}  // namespace reference

#endif
