// Cross-check of kcluster, getclustermedoids, kmedoids and the non-dominated sorting against the
// plain reference in tests/reference, on random inputs drawn from fixed seeds: small integers for
// many ties, NaN and infinite values, missing values, all weights, both orientations, every metric
// code and centroid method, every npass from negative to several, cluster counts from 0 to one
// more than the items. ids, medoids, nfound and the fronts must agree exactly, error and costs bit
// for bit, and both generators must stand at the same place afterwards (the same draws were made).
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cluster.h"
#include "fronts.h"
#include "internal.h"
#include "reference/foundation_reference.h"
#include "reference/fronts_reference.h"
#include "reference/partition_reference.h"
#include "reference/random_inputs.h"

namespace {

using namespace crosscheck;

constexpr int kUnwritten = -77;  // what ids and medoids hold before a call that may write nothing

// One random partitioning problem: the data (or only its distance matrix), the call's parameters
// and the initial ids that npass 0 starts from.
struct Problem {
  int nitems = 0, ndims = 0, transpose = 0, nclusters = 1, npass = 1, seed = 0;
  char method = 'a', metric = 'e';
  Values values = Values::kSmallIntegers;
  Table table;
  std::vector<double> weight;
  std::vector<int> initial;
};

// nitems cluster numbers: a partition in 0 .. nclusters-1, now and then with an empty cluster, and
// rarely with a number out of range (the call must then write nothing).
std::vector<int> draw_initial(Random& r, int nitems, int nclusters) {
  std::vector<int> ids(nitems, kUnwritten);
  if (nclusters < 1) return ids;
  for (int i = 0; i < nitems; i++) ids[i] = i < nclusters ? i : r.integer(0, nclusters - 1);
  for (int i = nitems - 1; i > 0; i--) std::swap(ids[i], ids[r.integer(0, i)]);
  if (nitems > 0 && r.chance(0.15)) ids[r.integer(0, nitems - 1)] = r.integer(0, nclusters - 1);
  if (nitems > 0 && r.chance(0.04))
    ids[r.integer(0, nitems - 1)] = r.chance(0.5) ? -1 : nclusters + r.integer(0, 2);
  return ids;
}

Problem draw_problem(Random& r) {
  Problem p;
  const bool large = r.chance(0.04);
  p.nitems = large ? r.integer(40, 90) : r.integer(0, 12);
  p.ndims = r.chance(0.08) ? 0 : r.integer(1, large ? 4 : 5);
  p.transpose = pick(r, {0, 0, 0, 1, -2});
  p.values = pick(r, {Values::kSmallIntegers, Values::kSmallIntegers, Values::kReals,
                      Values::kInfinities, Values::kNaNs, Values::kSignedZeros});
  const Masks masks = pick(r, {Masks::kOnes, Masks::kOnes, Masks::kNonzero, Masks::kSomeMissing,
                               Masks::kMostlyMissing});
  p.table = make_items(r, p.nitems, p.ndims, p.transpose, p.values, masks);
  p.weight = make_weights(r, p.ndims, pick(r, {Weights::kOnes, Weights::kOnes,
                                                Weights::kSmallIntegers, Weights::kPositive,
                                                Weights::kAny}));
  p.nclusters = large ? r.integer(2, 7) : r.integer(r.chance(0.05) ? -1 : 1, p.nitems + 1);
  p.npass = pick(r, {-2, 0, 0, 1, 2, 3, 3, 5});
  p.method = pick(r, {'a', 'a', 'm', 'x'});
  p.metric = pick(r, {'e', 'e', 'e', 'b', 'c', 'a', 'u', 'x', 's', 'k', '?'});
  p.seed = r.chance(0.2) ? r.integer(-3, 3) : r.integer(INT_MIN, INT_MAX);
  p.initial = draw_initial(r, p.nitems, p.nclusters);
  return p;
}

std::string describe(Problem& p) {
  std::ostringstream s;
  s << "nitems " << p.nitems << ", ndims " << p.ndims << ", transpose " << p.transpose
    << ", nclusters " << p.nclusters << ", npass " << p.npass << ", method '" << p.method
    << "', metric '" << p.metric << "', seed " << p.seed << ", values " << name(p.values)
    << "\n  initial ids " << show_ints(p.initial) << "\n  weight " << show(p.weight);
  for (int k = 0; k < p.nitems; k++) {
    std::vector<double> x;
    std::vector<int> m;
    for (int d = 0; d < p.ndims; d++) {
      x.push_back(p.table.value(k, d, p.transpose));
      m.push_back(p.table.mask_at(k, d, p.transpose));
    }
    s << "\n  item " << k << " " << show(x) << " mask " << show_ints(m);
  }
  return s.str();
}

// What one call left behind, and the next number of its generator.
struct Outcome {
  std::vector<int> ids;
  double error = -1.0;
  int nfound = kUnwritten;
  double next_draw = 0.0;
};

std::string differences(const Outcome& library, const Outcome& expected) {
  std::ostringstream s;
  if (library.ids != expected.ids)
    s << "\n  ids: library " << show_ints(library.ids) << ", reference " << show_ints(expected.ids);
  if (library.nfound != expected.nfound)
    s << "\n  nfound: library " << library.nfound << ", reference " << expected.nfound;
  if (!same_bits(library.error, expected.error))
    s << "\n  error: library " << show(library.error) << ", reference " << show(expected.error);
  if (!same_bits(library.next_draw, expected.next_draw))
    s << "\n  next draw: library " << show(library.next_draw) << ", reference "
      << show(expected.next_draw);
  return s.str();
}

// ---- kcluster ---------------------------------------------------------------------------------

Outcome library_kcluster(Problem& p, int nrows, int ncols) {
  Outcome o{p.initial};
  set_seed(p.seed);
  kcluster(p.nclusters, nrows, ncols, p.table.data(), p.table.mask(), p.weight.data(), p.transpose,
           p.npass, p.method, p.metric, o.ids.data(), &o.error, &o.nfound);
  o.next_draw = cluster::uniform();
  return o;
}

Outcome reference_kcluster(Problem& p, int nrows, int ncols) {
  Outcome o{p.initial};
  reference::set_seed(p.seed);
  reference::kcluster(p.nclusters, nrows, ncols, p.table.data(), p.table.mask(), p.weight.data(),
                      p.transpose, p.npass, p.method, p.metric, o.ids.data(), &o.error, &o.nfound);
  o.next_draw = reference::uniform();
  return o;
}

TEST(KclusterCrosscheck, AgreesWithTheReferenceOnRandomProblems) {
  Random r(2202);
  Failures failures;
  for (int n = 0; n < 6000; n++) {
    Problem p = draw_problem(r);
    const int nrows = p.table.nrows, ncols = p.table.ncols;
    const Outcome expected = reference_kcluster(p, nrows, ncols);
    const Outcome library = library_kcluster(p, nrows, ncols);
    const std::string diff = differences(library, expected);
    if (!diff.empty()) failures.report("kcluster differs: " + describe(p) + diff);
  }
}

// The entry point's call, the one that users run most: full mask, unit weights, npass 3, means,
// the Euclidean measure, with the data of many ties.
TEST(KclusterCrosscheck, AgreesOnTheCallOfTheAvgpartEntryPoint) {
  Random r(2203);
  Failures failures;
  for (int n = 0; n < 3000; n++) {
    Problem p;
    p.nitems = r.integer(1, r.chance(0.1) ? 150 : 15);
    p.ndims = r.integer(1, r.chance(0.2) ? 24 : 4);
    p.values = pick(r, {Values::kSmallIntegers, Values::kSmallIntegers, Values::kReals,
                        Values::kNaNs, Values::kSignedZeros});
    p.table = make_items(r, p.nitems, p.ndims, 0, p.values, Masks::kOnes);
    p.weight.assign(p.ndims, 1.0);
    p.nclusters = r.integer(2, std::max(2, std::min(p.nitems, 13)));
    p.npass = 3;
    p.seed = r.integer(INT_MIN, INT_MAX);
    p.initial.assign(p.nitems, kUnwritten);
    const Outcome expected = reference_kcluster(p, p.nitems, p.ndims);
    const Outcome library = library_kcluster(p, p.nitems, p.ndims);
    const std::string diff = differences(library, expected);
    if (!diff.empty()) failures.report("kcluster differs: " + describe(p) + diff);
  }
}

// A NaN value in one item makes every total NaN, so no pass ends by its total; with measures and
// weights under which moves need not lower the total, partitions keep changing and cycle, and a
// pass ends only when the partition repeats its snapshot of iteration 0, 20, 40, 80, ... (in these
// problems about two passes in three end at iteration 20 or later, some beyond 1000).
TEST(KclusterCrosscheck, PassesThatEndOnlyOnARepeatedPartition) {
  Random r(2204);
  Failures failures;
  for (int n = 0; n < 1500; n++) {
    Problem p;
    p.nitems = r.integer(20, 60);
    p.ndims = r.integer(1, 3);
    p.values = Values::kReals;
    p.table = make_items(r, p.nitems, p.ndims, 0, p.values, Masks::kOnes);
    for (int k = 0; k < p.nitems; k++)
      for (int d = 0; d < p.ndims; d++)
        if (r.chance(0.5)) p.table.values[k][d] = r.integer(-3, 3);
    p.table.values[r.integer(0, p.nitems - 1)][0] = kNaN;
    p.weight = make_weights(r, p.ndims, pick(r, {Weights::kOnes, Weights::kSmallIntegers}));
    p.nclusters = r.integer(2, 6);
    p.npass = r.integer(1, 2);
    p.method = pick(r, {'a', 'm'});
    p.metric = pick(r, {'e', 'b', 'c', 'a', 'u', 'x', 's', 'k'});
    p.seed = r.integer(INT_MIN, INT_MAX);
    p.initial.assign(p.nitems, kUnwritten);
    const Outcome expected = reference_kcluster(p, p.nitems, p.ndims);
    const Outcome library = library_kcluster(p, p.nitems, p.ndims);
    const std::string diff = differences(library, expected);
    if (!diff.empty()) failures.report("kcluster differs: " + describe(p) + diff);
  }
}

// ---- getclustermedoids and kmedoids -----------------------------------------------------------

// A distance matrix of nitems items, held as separate rows: the distances of random data under
// the problem's metric, or small integers written directly (many equal sums), now and then with
// NaN and infinite entries.
struct Distances {
  std::vector<std::vector<double>> rows;
  std::vector<double*> pointers;
  double** matrix() { return pointers.data(); }
  double at(int a, int b) const { return a > b ? rows[a][b] : rows[b][a]; }
};

Distances draw_distances(Random& r, Problem& p) {
  Distances d;
  d.rows.resize(p.nitems);
  d.pointers.assign(p.nitems, nullptr);
  const bool direct = r.chance(0.5);
  const reference::Measure measure = reference::setmetric(p.metric);
  for (int i = 1; i < p.nitems; i++) {
    d.rows[i].resize(i);
    for (int j = 0; j < i; j++)
      d.rows[i][j] = direct ? draw_value(r, pick(r, {Values::kSmallIntegers, Values::kSmallIntegers,
                                                     Values::kNaNs}))
                            : measure(p.ndims, p.table.data(), p.table.data(), p.table.mask(),
                                      p.table.mask(), p.weight.data(), i, j, p.transpose);
    d.pointers[i] = d.rows[i].data();
  }
  return d;
}

std::string describe(const Distances& d) {
  std::ostringstream s;
  for (std::size_t i = 1; i < d.rows.size(); i++) s << "\n  row " << i << " " << show(d.rows[i]);
  return s.str();
}

TEST(KmedoidsCrosscheck, GetclustermedoidsAgreesWithTheReference) {
  Random r(2301);
  Failures failures;
  for (int n = 0; n < 6000; n++) {
    Problem p = draw_problem(r);
    if (p.nclusters < 1) continue;
    Distances d = draw_distances(r, p);
    // Any partition in range, empty clusters included; medoids of empty clusters stay as given.
    std::vector<int> ids(p.nitems);
    for (int& c : ids) c = r.integer(0, p.nclusters - 1);
    std::vector<int> medoids(p.nclusters, kUnwritten), want_medoids(p.nclusters, kUnwritten);
    std::vector<double> costs(p.nclusters, -1.0), want_costs(p.nclusters, -1.0);
    reference::getclustermedoids(p.nclusters, p.nitems, d.matrix(), ids.data(), want_medoids.data(),
                                 want_costs.data());
    getclustermedoids(p.nclusters, p.nitems, d.matrix(), ids.data(), medoids.data(), costs.data());
    bool same = medoids == want_medoids;
    for (int c = 0; c < p.nclusters; c++) same = same && same_bits(costs[c], want_costs[c]);
    if (!same)
      failures.report("getclustermedoids differs: nclusters " + std::to_string(p.nclusters) +
                      ", ids " + show_ints(ids) + describe(d) + "\n  medoids: library " +
                      show_ints(medoids) + ", reference " + show_ints(want_medoids) +
                      "\n  costs: library " + show(costs) + ", reference " + show(want_costs));
  }
}

TEST(KmedoidsCrosscheck, AgreesWithTheReferenceOnRandomProblems) {
  Random r(2302);
  Failures failures;
  for (int n = 0; n < 8000; n++) {
    Problem p = draw_problem(r);
    Distances d = draw_distances(r, p);
    Outcome expected{p.initial}, library{p.initial};
    reference::set_seed(p.seed);
    reference::kmedoids(p.nclusters, p.nitems, d.matrix(), p.npass, expected.ids.data(),
                        &expected.error, &expected.nfound);
    expected.next_draw = reference::uniform();
    set_seed(p.seed);
    kmedoids(p.nclusters, p.nitems, d.matrix(), p.npass, library.ids.data(), &library.error,
             &library.nfound);
    library.next_draw = cluster::uniform();
    const std::string diff = differences(library, expected);
    if (!diff.empty())
      failures.report("kmedoids differs: nitems " + std::to_string(p.nitems) + ", nclusters " +
                      std::to_string(p.nclusters) + ", npass " + std::to_string(p.npass) +
                      ", seed " + std::to_string(p.seed) + ", initial ids " +
                      show_ints(p.initial) + describe(d) + diff);
  }
}

// ---- non-dominated sorting --------------------------------------------------------------------

TEST(FrontsCrosscheck, AgreeWithTheReferenceOnRandomCandidates) {
  Random r(7101);
  Failures failures;
  for (int n = 0; n < 3000; n++) {
    const int ncandidates = r.chance(0.05) ? r.integer(60, 200) : r.integer(0, 24);
    const int nobjectives = r.chance(0.1) ? 0 : r.integer(1, r.chance(0.1) ? 9 : 4);
    const Values values = pick(r, {Values::kSmallIntegers, Values::kSmallIntegers, Values::kReals,
                                   Values::kNaNs, Values::kInfinities, Values::kSignedZeros});
    std::vector<double> objectives(static_cast<std::size_t>(ncandidates) * nobjectives);
    for (double& v : objectives) v = draw_value(r, values);
    const std::size_t cells = static_cast<std::size_t>(ncandidates) * ncandidates;
    std::vector<double> fronts(cells, 5.0), want_fronts(cells, 5.0);
    std::vector<double> sizes(ncandidates, 5.0), want_sizes(ncandidates, 5.0);
    reference::frontrank(ncandidates, nobjectives, objectives.data(), want_fronts.data(),
                         want_sizes.data());

    std::vector<double> scratch(frontrank::valuecount(ncandidates, nobjectives));
    std::vector<int> dominatorcount(ncandidates);
    std::vector<std::uint64_t> dominated(frontrank::words(ncandidates) * ncandidates);
    frontrank::indsort(ncandidates, nobjectives, objectives.data(), scratch.data(),
                       dominatorcount.data(), dominated.data());
    frontrank::fsort(ncandidates, dominatorcount.data(), dominated.data(), fronts.data(),
                     sizes.data());
    if (fronts != want_fronts || sizes != want_sizes)
      failures.report(std::to_string(ncandidates) + " candidates, " + std::to_string(nobjectives) +
                      " objectives " + show(objectives) + "\n  frontsizes: library " + show(sizes) +
                      ", reference " + show(want_sizes));
  }
}

// ---- the reference itself ---------------------------------------------------------------------

// The documented worked examples, so that the reference is known to read the rules as they are
// written and not merely to agree with the library.
TEST(PartitionReferenceItself, ReproducesTheDocumentedExamples) {
  {
    Table t(4, 1);
    const double values[] = {0, 1, 10, 11};
    for (int i = 0; i < 4; i++) t.values[i][0] = values[i];
    const double weight[] = {1.0};
    for (char method : {'a', 'm'}) {
      int ids[] = {0, 1, 0, 1};
      double error = 0;
      int nfound = 0;
      reference::kcluster(2, 4, 1, t.data(), t.mask(), weight, 0, 0, method, 'e', ids, &error,
                          &nfound);
      EXPECT_EQ(std::vector<int>(ids, ids + 4), (std::vector<int>{0, 0, 1, 1})) << method;
      EXPECT_EQ(error, 1.0) << method;
      EXPECT_EQ(nfound, 1) << method;
    }
  }
  {
    std::vector<double> row1{1}, row2{10, 9}, row3{11, 10, 1};
    double* matrix[] = {nullptr, row1.data(), row2.data(), row3.data()};
    int ids[] = {0, 1, 0, 1};
    double error = 0;
    int nfound = 0;
    reference::kmedoids(2, 4, matrix, 0, ids, &error, &nfound);
    EXPECT_EQ(std::vector<int>(ids, ids + 4), (std::vector<int>{0, 0, 2, 2}));
    EXPECT_EQ(error, 2.0);
    EXPECT_EQ(nfound, 1);
  }
  {
    const double objectives[] = {1, 2, 2, 1, 2, 2, 3, 3};
    double fronts[16], sizes[4];
    reference::frontrank(4, 2, objectives, fronts, sizes);
    EXPECT_EQ(std::vector<double>(sizes, sizes + 4), (std::vector<double>{2, 1, 1, 0}));
    EXPECT_EQ(std::vector<double>(fronts, fronts + 16),
              (std::vector<double>{0, 1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1, -1, -1, -1, -1}));
  }
}

}  // namespace
