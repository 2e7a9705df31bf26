// Cross-check of the library's core against the plain reference in tests/reference: the distance
// measures and metric selection, sort/compare/getrank, the generator and random partitions, the
// distance matrix, mean/median and the cluster centroids, on random inputs drawn from fixed seeds.
// Doubles must agree bit for bit (any NaN equals any NaN) wherever the order of operations is
// fixed; integers and permutations exactly. A failure prints the input that shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "internal.h"
#include "reference/foundation_reference.h"
#include "reference/random_inputs.h"

namespace {

using namespace crosscheck;

// The two items of one measure call, written out so that a failure can be reproduced.
std::string describe_pair(int ndims, Table& a, Table& b, const std::vector<double>& w, int i1,
                          int i2, int transpose) {
  // Values and masks are read through the transpose flag, so both items print as plain lists of
  // dimensions in either orientation. Comparing the addresses of the tables tells whether the call
  // used one matrix or two, which matters when the call is repeated by hand.
  std::ostringstream s;
  s << "ndims " << ndims << ", transpose " << transpose << ", index1 " << i1 << ", index2 "
    << i2 << (&a == &b ? " (one matrix)" : " (two matrices)") << "\n  item1 ";
  std::vector<double> x, y;
  std::vector<int> m1, m2;
  for (int d = 0; d < ndims; d++) {
    x.push_back(a.value(i1, d, transpose));
    y.push_back(b.value(i2, d, transpose));
    m1.push_back(a.mask_at(i1, d, transpose));
    m2.push_back(b.mask_at(i2, d, transpose));
  }
  s << show(x) << " mask " << show_ints(m1) << "\n  item2 " << show(y) << " mask "
    << show_ints(m2) << "\n  weight " << show(w);
  return s.str();
}

// ---- the measures -----------------------------------------------------------------------------

struct MeasurePair {
  const char* name;
  cluster::DistanceMeasure library;
  reference::Measure reference;
  bool ranks;  // rank-based: NaN leaves the result unspecified (spearman) or is tested apart
};

// The order matters: FastRowsAgreeWithTheMeasure takes entries by k % 6 and so relies on the six
// closed forms coming first. A new measure inserted among them would change which ones that test
// covers.
const MeasurePair kMeasures[] = {
    {"euclid", cluster::euclid, reference::euclid, false},
    {"cityblock", cluster::cityblock, reference::cityblock, false},
    {"correlation", cluster::correlation, reference::correlation, false},
    {"acorrelation", cluster::acorrelation, reference::acorrelation, false},
    {"ucorrelation", cluster::ucorrelation, reference::ucorrelation, false},
    {"uacorrelation", cluster::uacorrelation, reference::uacorrelation, false},
    {"spearman", cluster::spearman, reference::spearman, true},
    {"kendall", cluster::kendall, reference::kendall, true},
};

// One random comparison setting: a matrix of items, a second matrix (or the same one) holding the
// second items, weights, and the transpose flag.
struct PairCase {
  int ndims = 0, transpose = 0;
  Values values = Values::kReals;
  Table first, second_own;
  // Chooses between the two tables. second() looks at it on each call and returns a member of this
  // very object, so a copied or returned case does not refer to the tables of the one it came
  // from.
  bool separate = false;
  std::vector<double> weight;
  Table& second() { return separate ? second_own : first; }
};

PairCase make_pair_case(Random& r, std::initializer_list<Values> kinds) {
  PairCase c;
  // 2 and -1 stand beside 1 because the flag is a truth value: each non-zero number means that the
  // items are columns.
  c.transpose = pick(r, {0, 0, 1, 1, 2, -1});
  c.values = pick(r, kinds);
  // One case in ten has 0 to 2 dimensions, where the special cases for empty or constant items are
  // likely. The others have 1 to 16 or, one time in five, 1 to 60. Both bounds of integer are
  // included.
  c.ndims = r.chance(0.1) ? r.integer(0, 2) : r.integer(1, r.chance(0.2) ? 60 : 16);
  const Masks masks = pick(r, {Masks::kOnes, Masks::kNonzero, Masks::kSomeMissing,
                               Masks::kSomeMissing, Masks::kMostlyMissing});
  c.first = make_items(r, r.integer(1, 5), c.ndims, c.transpose, c.values, masks);
  c.separate = r.chance(0.4);
  // The second table may hold another number of items but must share the dimensions, the
  // orientation and the kinds of values and masks, since one ndims, one flag and one weight list
  // serve both sides of a call.
  if (c.separate) c.second_own = make_items(r, r.integer(1, 3), c.ndims, c.transpose, c.values, masks);
  c.weight = make_weights(r, c.ndims, pick(r, {Weights::kOnes, Weights::kOnes, Weights::kSmallIntegers,
                                               Weights::kPositive, Weights::kAny}));
  return c;
}

int items_of(PairCase& c, Table& t) { return c.transpose ? t.ncols : t.nrows; }

// Compares one library measure with its reference on every pair of items of the case.
void compare_measure(PairCase& c, const char* what, cluster::DistanceMeasure library,
                     reference::Measure ref, Failures& failures) {
  Table& a = c.first;
  Table& b = c.second();
  // When both sides are the same table, this compares each item with itself and each pair in both
  // orders. The order counts because the special cases of a measure are tested on one item before
  // the other.
  for (int i1 = 0; i1 < items_of(c, a); i1++)
    for (int i2 = 0; i2 < items_of(c, b); i2++) {
      const double expected = ref(c.ndims, a.data(), b.data(), a.mask(), b.mask(), c.weight.data(),
                                  i1, i2, c.transpose);
      const double got = library(c.ndims, a.data(), b.data(), a.mask(), b.mask(), c.weight.data(),
                                 i1, i2, c.transpose);
      if (!same_bits(got, expected))
        failures.report(std::string(what) + ": library " + show(got) + ", reference " +
                        show(expected) + ", values " + name(c.values) + "\n  " +
                        describe_pair(c.ndims, a, b, c.weight, i1, i2, c.transpose));
    }
}

TEST(MeasuresCrosscheck, EveryMeasureAgreesWithTheReferenceOnRandomItems) {
  // One generator runs through all the measures, so an extra draw or a reordered table changes
  // every case after it. The seed reproduces a failure only while the sequence of draws stays the
  // same.
  Random r(1);
  for (const MeasurePair& m : kMeasures) {
    Failures failures;
    for (int k = 0; k < 2500; k++) {
      PairCase c = m.ranks ? make_pair_case(r, {Values::kSmallIntegers, Values::kReals,
                                                Values::kWideScale, Values::kInfinities,
                                                Values::kSignedZeros})
                           : make_pair_case(r, {Values::kSmallIntegers, Values::kReals,
                                                Values::kWideScale, Values::kInfinities,
                                                Values::kNaNs, Values::kSignedZeros});
      compare_measure(c, m.name, m.library, m.reference, failures);
    }
  }
}

// kendall's four rules are comparisons that hold or fail for NaN as IEEE says (x != NaN holds),
// so its result stays defined with NaN values. spearman's ranks are not (the order of NaNs is
// open), but it must still stay inside its arrays, which the sanitizer build checks.
TEST(MeasuresCrosscheck, RankMeasuresWithNaNValues) {
  Random r(2);
  Failures failures;
  for (int k = 0; k < 1500; k++) {
    PairCase c = make_pair_case(r, {Values::kNaNs});
    compare_measure(c, "kendall", cluster::kendall, reference::kendall, failures);
    Table& b = c.second();
    // Items 0 and 0 exist in every case, as each table is made with at least one item. Nothing is
    // compared with the reference here; the result may be a number or NaN, but not an infinity.
    const double d = cluster::spearman(c.ndims, c.first.data(), b.data(), c.first.mask(), b.mask(),
                                       c.weight.data(), 0, 0, c.transpose);
    EXPECT_FALSE(std::isinf(d));
  }
}

TEST(MeasuresCrosscheck, EveryMetricCodeSelectsTheDocumentedMeasure) {
  Random r(3);
  // The 40 cases are made once and used again for every code, so two codes that select the same
  // measure are judged on the same inputs.
  std::vector<PairCase> cases;
  for (int k = 0; k < 40; k++)
    cases.push_back(make_pair_case(r, {Values::kSmallIntegers, Values::kReals}));
  // The counter is an int because a char could not pass CHAR_MAX, and the loop would not end. The
  // limits follow the platform, where char may be signed or unsigned.
  for (int code = CHAR_MIN; code <= CHAR_MAX; code++) {
    const char metric = static_cast<char>(code);
    const cluster::DistanceMeasure library = cluster::setmetric(metric);
    ASSERT_NE(library, nullptr) << "metric code " << code;
    Failures failures;
    const std::string what = "setmetric(" + std::to_string(code) + ")";
    for (PairCase& c : cases)
      compare_measure(c, what.c_str(), library, reference::setmetric(metric), failures);
  }
}

TEST(MeasuresCrosscheck, NoDimensionsReadsNothingAndGivesZero) {
  for (const MeasurePair& m : kMeasures)
    for (int ndims : {0, -1, -1000, INT_MIN}) {
      // The matrices, masks and weights are all null and the item numbers are 3 and 5, so the test
      // for ndims must come before any access, even to a row pointer.
      const double got = m.library(ndims, nullptr, nullptr, nullptr, nullptr, nullptr, 3, 5, 0);
      const double expected =
          m.reference(ndims, nullptr, nullptr, nullptr, nullptr, nullptr, 3, 5, 0);
      EXPECT_TRUE(same_bits(got, expected))
          << m.name << " ndims " << ndims << ": " << show(got) << " vs " << show(expected);
    }
}

// ---- ranking ----------------------------------------------------------------------------------

enum class Ranked { kDistinct, kTies, kSignedZerosAndInfinities, kNaNs };

std::vector<double> make_ranked(Random& r, int n, Ranked kind) {
  std::vector<double> v(n);
  // Half the width of the tied values: with a spread of 2 they are -2 to 2, and with 0 every
  // number is the same. It is drawn for each kind, used or not, so the sequence of draws starts
  // alike for all of them.
  const int spread = r.integer(0, 6);
  for (double& x : v) {
    switch (kind) {
      case Ranked::kDistinct: x = (r.real() * 2 - 1) * 100; break;
      case Ranked::kTies: x = r.integer(-spread, spread); break;
      case Ranked::kSignedZerosAndInfinities: {
        static const double kSet[] = {0.0, -0.0, kInf, -kInf, 1.0, -1.0, 2.5};
        x = kSet[r.integer(0, 6)];
        break;
      }
      case Ranked::kNaNs: x = r.chance(0.3) ? kNaN : r.integer(-spread, spread); break;
    }
  }
  return v;
}

// Order of the library's documented comparison: NaN after every number, NaN equal to NaN.
int expected_order(double x, double y) {
  // Two NaNs give 0, NaN against 3 gives 1, and 3 against NaN gives -1. NaN has to be handled
  // first, since both < and > fail for it and would make it equal to every number. For 0.0 and
  // -0.0 both fail as well, so these two count as equal.
  if (std::isnan(x) || std::isnan(y)) return std::isnan(x) == std::isnan(y) ? 0 : (std::isnan(x) ? 1 : -1);
  return x < y ? -1 : (x > y ? 1 : 0);
}

TEST(RankingCrosscheck, SortOrdersEveryArrayAndCompareIsTheDocumentedOrder) {
  Random r(4);
  Failures failures;
  for (Ranked kind : {Ranked::kDistinct, Ranked::kTies, Ranked::kSignedZerosAndInfinities,
                      Ranked::kNaNs})
    for (int k = 0; k < 150; k++) {
      // Every thirtieth array has 500 to 3000 values, five for each kind; the others have 0 to 70,
      // so empty and one-element arrays are included.
      const int n = k % 30 == 29 ? r.integer(500, 3000) : r.integer(0, 70);
      const std::vector<double> v = make_ranked(r, n, kind);
      // Filled with -1, a position that sort leaves unwritten fails the range test below instead
      // of passing for item 0.
      std::vector<int> index(n, -1), ref(n, -1);
      ::sort(n, v.data(), index.data());
      // The order that sort uses, on every pair.
      for (int a = 0; a < std::min(n, 80); a++)
        for (int b = 0; b < std::min(n, 80); b++)
          if (cluster::compare(v.data(), a, b) != expected_order(v[a], v[b]))
            failures.report("compare(" + show(v[a]) + ", " + show(v[b]) + ") gives " +
                            std::to_string(cluster::compare(v.data(), a, b)));
      reference::sort(n, v.data(), ref.data());
      std::vector<int> seen(n, 0);
      bool permutation = true, ordered = true, matches = true;
      for (int p = 0; p < n; p++) {
        // The range is tested first, because seen must not be indexed with a bad number. The loop
        // stops at the first bad or repeated number, since the lines after this one use it as an
        // index into v.
        if (index[p] < 0 || index[p] >= n || seen[index[p]]++) {
          permutation = false;
          break;
        }
        if (p > 0 && expected_order(v[index[p - 1]], v[index[p]]) > 0) ordered = false;
        // Equal values may come in any order; the values in order must be the same.
        if (expected_order(v[index[p]], v[ref[p]]) != 0) matches = false;
        // Without ties only one permutation sorts the array, so here the item numbers must match
        // too. If a draw did repeat a value, this could fail for a correct sort.
        if (kind == Ranked::kDistinct && index[p] != ref[p]) matches = false;
      }
      if (!permutation || !ordered || !matches)
        failures.report("sort of " + show(v) + " gives " + show_ints(index) + ", reference " +
                        show_ints(ref));
    }
}

TEST(RankingCrosscheck, SortOfNoValuesTouchesNothing) {
  // Null arrays show that a count of 0 or less returns before anything is read or written.
  for (int n : {0, -1, -50, INT_MIN}) ::sort(n, nullptr, nullptr);
}

TEST(RankingCrosscheck, GetrankAgreesWithTheReference) {
  Random r(5);
  Failures failures;
  for (Ranked kind : {Ranked::kDistinct, Ranked::kTies, Ranked::kSignedZerosAndInfinities,
                      Ranked::kNaNs})
    for (int k = 0; k < 300; k++) {
      const int n = r.integer(1, 80);
      const std::vector<double> v = make_ranked(r, n, kind);
      double* got = cluster::getrank(n, v.data());
      double* expected = reference::getrank(n, v.data());
      ASSERT_NE(got, nullptr);
      ASSERT_NE(expected, nullptr);
      // Numbers rank below every NaN; every NaN is a group of its own, so the NaNs share out the
      // top ranks in an order that the sort leaves open.
      int numbers = 0;
      for (double x : v) numbers += !std::isnan(x);
      std::set<double> nan_ranks;
      bool agree = true;
      for (int p = 0; p < n; p++) {
        if (std::isnan(v[p]))
          nan_ranks.insert(got[p]);
        else if (!same_bits(got[p], expected[p]))
          agree = false;
      }
      // The set drops repeated ranks, so its size shows whether each NaN got a rank of its own.
      // With n = 5 and two NaNs there are three numbers, so the ranks of the NaNs must be 3 and 4:
      // two entries, the lowest equal to numbers and the highest to n - 1.
      if (static_cast<int>(nan_ranks.size()) != n - numbers ||
          (!nan_ranks.empty() &&
           (*nan_ranks.begin() != numbers || *nan_ranks.rbegin() != n - 1)))
        agree = false;
      if (!agree)
        failures.report("getrank of " + show(v) + " gives " +
                        show(std::vector<double>(got, got + n)) + ", reference " +
                        show(std::vector<double>(expected, expected + n)));
      // The two arrays come from different allocators: the library's goes back through its own
      // release, the reference's through std::free.
      cluster::release(got);
      std::free(expected);
    }
}

// ---- random numbers ---------------------------------------------------------------------------

std::vector<int> seeds(int extra) {
  std::vector<int> s = {0, 1, -1, 2, 3, 7, 42, 12345, INT_MAX, INT_MIN, INT_MIN + 1};
  Random r(6);
  // The doubled draw plus 0 or 1 stays within int and can reach both ends: -1073741824 * 2 is
  // INT_MIN, and 1073741823 * 2 + 1 is INT_MAX.
  for (int k = 0; k < extra; k++) s.push_back(r.integer(INT_MIN / 2, INT_MAX / 2) * 2 + r.integer(0, 1));
  return s;
}

std::vector<double> library_draws(int n) {
  std::vector<double> v(n);
  for (double& x : v) x = cluster::uniform();
  return v;
}

std::vector<double> reference_draws(int n) {
  std::vector<double> v(n);
  for (double& x : v) x = reference::uniform();
  return v;
}

TEST(RandomCrosscheck, UniformGivesTheSequenceOfEverySeed) {
  for (int seed : seeds(60)) {
    // The library and the reference each keep a state of their own, so both must be seeded before
    // their draws are compared.
    set_seed(seed);
    const std::vector<double> got = library_draws(3000);
    reference::set_seed(seed);
    const std::vector<double> expected = reference_draws(3000);
    for (int k = 0; k < 3000; k++)
      ASSERT_TRUE(same_bits(got[k], expected[k]))
          << "seed " << seed << ", draw " << k << ": " << show(got[k]) << " vs " << show(expected[k]);
    // set_seed again in the middle of a sequence starts it over.
    set_seed(seed);
    // These 50 draws are held against the start of the reference sequence, so a set_seed that kept
    // any state from the 3000 draws before it would fail here.
    const std::vector<double> again = library_draws(50);
    for (int k = 0; k < 50; k++) ASSERT_TRUE(same_bits(again[k], expected[k])) << "seed " << seed;
  }
}

// At load the seed is 1 and no sequence has begun: in a fresh process (the child re-runs this test
// alone) the first draws are those of set_seed(1).
TEST(RandomCrosscheck, BeforeAnySetSeedTheSequenceIsThatOfSeedOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports its verdict through its exit status, 0 for equal sequences. The library must
  // not be seeded in this block, since its state at load is what is tested; the reference is
  // seeded with 1 explicitly.
  EXPECT_EXIT(
      {
        const std::vector<double> got = library_draws(100);
        reference::set_seed(1);
        const std::vector<double> expected = reference_draws(100);
        bool same = true;
        for (int k = 0; k < 100; k++) same = same && same_bits(got[k], expected[k]);
        std::exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

struct Partition {
  std::vector<int> ids;
  double next = 0;  // the draw after the calls: both sides must have used as many
};

// Three partitions in a row from one sequence, as the passes of one clustering call draw them.
std::vector<Partition> library_partitions(int seed, int nclusters, int nitems) {
  // The seed is set once for all three partitions, so the second and third start wherever the
  // calls before them left the sequence. A call that uses one draw too many shows in next and in
  // the partitions after it.
  set_seed(seed);
  std::vector<Partition> out(3);
  for (Partition& p : out) {
    // An item that the call does not assign keeps -1 and fails the range test in
    // compare_partitions.
    p.ids.assign(nitems, -1);
    cluster::randomassign(nclusters, nitems, p.ids.data());
    p.next = cluster::uniform();
  }
  return out;
}

std::vector<Partition> reference_partitions(int seed, int nclusters, int nitems) {
  // The steps must mirror library_partitions exactly, with the extra uniform draw after each
  // partition; otherwise the two sequences fall out of step and every comparison after that fails.
  reference::set_seed(seed);
  std::vector<Partition> out(3);
  for (Partition& p : out) {
    p.ids.assign(nitems, -1);
    reference::randomassign(nclusters, nitems, p.ids.data());
    p.next = reference::uniform();
  }
  return out;
}

void compare_partitions(int seed, int nclusters, int nitems, Failures& failures) {
  const std::vector<Partition> got = library_partitions(seed, nclusters, nitems);
  const std::vector<Partition> expected = reference_partitions(seed, nclusters, nitems);
  for (int k = 0; k < 3; k++) {
    std::vector<int> sizes(nclusters, 0);
    bool valid = true;
    for (int id : got[k].ids) {
      // Out-of-range numbers are sorted out before they can index sizes. A cluster whose size
      // stays 0 also makes the partition invalid, even if the reference produced the same ids.
      if (id < 0 || id >= nclusters) valid = false;
      else sizes[id]++;
    }
    for (int s : sizes) valid = valid && s > 0;
    if (!valid || got[k].ids != expected[k].ids || !same_bits(got[k].next, expected[k].next)) {
      std::ostringstream s;
      s << "randomassign(nclusters " << nclusters << ", nitems " << nitems << ") after set_seed("
        << seed << "), call " << k + 1 << ": " << (valid ? "" : "not a partition with no empty cluster; ");
      // Up to 70 items the message lists both partitions; beyond that it only says whether the ids
      // differ, which still tells a wrong partition from a wrong number of draws.
      if (nitems <= 70) s << "library " << show_ints(got[k].ids) << ", reference " << show_ints(expected[k].ids);
      else s << (got[k].ids == expected[k].ids ? "same ids" : "ids differ");
      s << "; next draw " << show(got[k].next) << " vs " << show(expected[k].next);
      failures.report(s.str());
      // Once one call differs the sequences may be out of step, so the later partitions would only
      // repeat the same failure.
      return;
    }
  }
}

TEST(RandomCrosscheck, RandomassignGivesThePartitionOfEverySeed) {
  const int kItems[] = {1, 2, 3, 4, 5, 8, 13, 30, 31, 59, 60, 61, 62, 63, 64,
                        93, 100, 124, 250, 1000, 4000};
  Failures failures;
  const std::vector<int> all_seeds = seeds(0);
  for (int nitems : kItems) {
    // The set removes duplicates. For 5 items, 2, 4 and 5 come up twice, and 7, 10 and 33 are
    // skipped below, which leaves 1 to 5.
    std::set<int> clusters = {1, 2, 3, 4, 5, 7, 10, 33, nitems / 2, nitems - 1, nitems};
    for (int nclusters : clusters) {
      // No cluster may be empty, so there can be no more clusters than items. For one item, nitems
      // / 2 and nitems - 1 are both 0 and are skipped here as well.
      if (nclusters < 1 || nclusters > nitems) continue;
      for (int seed : all_seeds) compare_partitions(seed, nclusters, nitems, failures);
    }
  }
}

// Many seeds on sizes whose binomial draws take the BTPE path (n*p of 30 and more), until every
// branch of it has been compared.
TEST(RandomCrosscheck, RandomassignAgreesOnEveryBranchOfTheBinomialDraw) {
  struct Size {
    int nclusters, nitems;
  };
  const Size kSizes[] = {{2, 62}, {2, 61}, {3, 93}, {2, 150}, {3, 500}, {2, 1200}, {6, 3000}, {40, 2500}};
  // The counters belong to the whole process and the tests above draw partitions too, so they are
  // cleared to count only the cases of this test.
  reference::binomial_paths() = {};
  Failures failures;
  Random r(7);
  for (const Size& s : kSizes)
    for (int k = 0; k < 150; k++)
      compare_partitions(r.integer(INT_MIN / 2, INT_MAX / 2), s.nclusters, s.nitems, failures);
  // Only the reference counts its branches. That the library agrees on them follows from the equal
  // ids and equal next draws checked above, so a zero counter means that a branch was not
  // compared, not that it is wrong. After a change of seed, sizes or number of rounds, a zero
  // calls for other sizes or more rounds.
  const reference::BinomialPaths& p = reference::binomial_paths();
  EXPECT_GT(p.inversion, 0);
  EXPECT_GT(p.triangle, 0);
  EXPECT_GT(p.parallelogram, 0);
  EXPECT_GT(p.parallelogram_reject, 0);
  EXPECT_GT(p.right_tail, 0);
  EXPECT_GT(p.left_tail, 0);
  EXPECT_GT(p.explicit_up, 0);
  EXPECT_GT(p.explicit_down, 0);
  EXPECT_GT(p.explicit_reject, 0);
  EXPECT_GT(p.squeeze_accept, 0);
  EXPECT_GT(p.squeeze_reject, 0);
  EXPECT_GT(p.bound_accept, 0);
  EXPECT_GT(p.bound_reject, 0);
}

// ---- distance matrix --------------------------------------------------------------------------

void free_library_matrix(double** matrix, int nitems) {
  // Accepts null, so callers may pass a failed result. Rows are released from 1 on, since row 0 is
  // null in a valid matrix, and before the pointer array that holds their addresses.
  if (!matrix) return;
  for (int i = 1; i < nitems; i++) cluster::release(matrix[i]);
  cluster::release(matrix);
}

void compare_distance_matrices(Table& t, const std::vector<double>& weight, char metric,
                               int transpose, Values values, Failures& failures) {
  const int nitems = transpose ? t.ncols : t.nrows;
  const int ndims = transpose ? t.nrows : t.ncols;
  double** got = distancematrix(t.nrows, t.ncols, t.data(), t.mask(), weight.data(), metric, transpose);
  double** expected = reference::distancematrix(t.nrows, t.ncols, t.data(), t.mask(), weight.data(),
                                                metric, transpose);
  std::ostringstream s;
  s << "distancematrix(" << t.nrows << " x " << t.ncols << ", metric " << static_cast<int>(metric)
    << ", transpose " << transpose << ", values " << name(values) << "): ";
  // The reference gives null for fewer than two items, and the library must do the same. A matrix
  // returned against that rule is still freed, so one failure does not bring a leak with it.
  if (!expected) {
    if (got) failures.report(s.str() + "a matrix for fewer than two items");
    free_library_matrix(got, nitems);
    return;
  }
  if (!got) {
    failures.report(s.str() + "null");
  } else if (got[0] != nullptr) {
    failures.report(s.str() + "row 0 not null");
  } else {
    for (int i = 1; i < nitems; i++)
      for (int j = 0; j < i; j++)
        if (!same_bits(got[i][j], expected[i][j])) {
          failures.report(s.str() + "row " + std::to_string(i) + " entry " + std::to_string(j) + ": " +
                          show(got[i][j]) + " vs " + show(expected[i][j]) + "\n  " +
                          describe_pair(ndims, t, t, weight, i, j, transpose));
          // The break leaves only the inner loop; setting i to nitems ends the outer one too, so
          // each matrix reports its first difference and no more.
          i = nitems;
          break;
        }
  }
  free_library_matrix(got, nitems);
  reference::freedistancematrix(expected, nitems);
}

// 'E', 'z' and the zero character are not among the documented codes and test the fallback. The
// zero is an element like the others, not a terminator, so sizeof gives the number of codes, 11.
const char kMatrixMetrics[] = {'e', 'b', 'c', 'a', 'u', 'x', 's', 'k', 'E', 'z', '\0'};

TEST(DistanceMatrixCrosscheck, AgreesWithTheReferenceOnRandomData) {
  Random r(8);
  Failures failures;
  for (int k = 0; k < 1000; k++) {
    const int transpose = pick(r, {0, 1, -1});
    const char metric = kMatrixMetrics[r.integer(0, sizeof kMatrixMetrics - 1)];
    // The rank measures get no NaN values, because spearman's result is left open for them; for
    // the same reason a new kind of value that contains NaN belongs in the second list only.
    const bool ranks = metric == 's' || metric == 'k';
    const Values values = ranks ? pick(r, {Values::kSmallIntegers, Values::kReals, Values::kInfinities,
                                           Values::kSignedZeros})
                                : pick(r, {Values::kSmallIntegers, Values::kReals, Values::kWideScale,
                                           Values::kInfinities, Values::kNaNs, Values::kSignedZeros});
    const Masks masks = pick(r, {Masks::kOnes, Masks::kNonzero, Masks::kSomeMissing, Masks::kMostlyMissing});
    // 0 and 1 items are drawn as well, which covers the null result, and 0 dimensions cover a
    // matrix whose distances come from no values.
    const int nitems = r.integer(0, 25);
    const int ndims = r.integer(0, 20);
    Table t = make_items(r, nitems, ndims, transpose, values, masks);
    const std::vector<double> weight = make_weights(
        r, ndims, pick(r, {Weights::kOnes, Weights::kSmallIntegers, Weights::kPositive, Weights::kAny}));
    compare_distance_matrices(t, weight, metric, transpose, values, failures);
  }
}

// Full masks and unit weights, where the library may take a faster loop: every metric, sizes
// around and above the widths such a loop works in, both orientations.
TEST(DistanceMatrixCrosscheck, AgreesWithFullMasksAndUnitWeights) {
  Random r(9);
  Failures failures;
  for (int k = 0; k < 264; k++) {
    const int transpose = pick(r, {0, 1, 2});
    // Halving k gives each code two cases in a row, an even and an odd k. One round of the 11
    // codes takes 22 cases, so 264 cases are 12 full rounds, or 24 cases for each code.
    const char metric = kMatrixMetrics[k / 2 % sizeof kMatrixMetrics];
    const bool ranks = metric == 's' || metric == 'k';
    const Values values = ranks ? pick(r, {Values::kSmallIntegers, Values::kReals})
                                : pick(r, {Values::kSmallIntegers, Values::kReals, Values::kReals,
                                           Values::kWideScale, Values::kInfinities, Values::kNaNs,
                                           Values::kSignedZeros});
    // Every fifth case of the closed forms has 100 to 160 items but at most 9 dimensions, so the
    // rows grow long without the plain reference becoming slow.
    const bool many = !ranks && k % 5 == 0;
    const int nitems = many ? r.integer(100, 160) : r.integer(2, ranks ? 30 : 70);
    const int ndims = r.chance(0.2) ? r.integer(0, 3) : r.integer(1, many ? 9 : (ranks ? 30 : 70));
    Table t = make_items(r, nitems, ndims, transpose, values, k % 4 == 3 ? Masks::kNonzero : Masks::kOnes);
    std::vector<double> weight(ndims, 1.0);
    // Just short of the fast loops' condition: one value missing, or one weight other than 1.
    if (ndims > 0 && k % 7 == 1) t.mask_at(r.integer(0, nitems - 1), r.integer(0, ndims - 1), transpose) = 0;
    // 1.0 + 0x1p-52 is the next double above 1. The fast loops take no weights, so a test for unit
    // weights that allowed a tolerance would drop this one, and the result could differ in its
    // last bits.
    if (ndims > 0 && k % 7 == 2) weight[r.integer(0, ndims - 1)] = pick(r, {0.0, 2.0, -1.0, 1.0 + 0x1p-52});
    compare_distance_matrices(t, weight, metric, transpose, values, failures);
  }
}

// The library's many-at-once loops for full masks and unit weights, asked for one row of
// distances at a time, as a clustering iteration asks for the distances of one item.
TEST(DistanceMatrixCrosscheck, FastRowsAgreeWithTheMeasure) {
  Random r(15);
  Failures failures;
  int served = 0;
  for (int k = 0; k < 360; k++) {
    const MeasurePair& m = kMeasures[k % 6];
    // The flag changes every six cases, after each closed form has had its turn, so over the 360
    // cases each measure gets 30 in either orientation.
    const int transpose = k / 6 % 2;
    const Values values = pick(r, {Values::kSmallIntegers, Values::kReals, Values::kWideScale,
                                   Values::kInfinities, Values::kNaNs});
    const int nitems = r.integer(2, 40);
    const int ndims = r.integer(1, 40);
    Table t = make_items(r, nitems, ndims, transpose, values, Masks::kOnes);
    const std::vector<double> weight(ndims, 1.0);
    // applies decides whether the fast loops may be used, and prepare may be called only after it
    // agrees. Cases that it turns down are left out here and do not count as served.
    if (!cluster::FastDistances::applies(m.library, t.nrows, t.ncols, t.mask(), weight.data(), transpose))
      continue;
    cluster::FastDistances fast;
    ASSERT_TRUE(fast.prepare(m.library, t.nrows, t.ncols, t.data(), transpose));
    served++;
    std::vector<double> out(nitems);
    // Starts at 1 because item 0 has no earlier item. The output has room for nitems distances,
    // though only those before i are read.
    for (int i = 1; i < nitems; i++) {
      fast.row(i, out.data());
      for (int j = 0; j < i; j++) {
        const double expected =
            m.reference(ndims, t.data(), t.data(), t.mask(), t.mask(), weight.data(), i, j, transpose);
        if (!same_bits(out[j], expected))
          failures.report(std::string("FastDistances::row, ") + m.name + ": " + show(out[j]) + " vs " +
                          show(expected) + ", values " + name(values) + "\n  " +
                          describe_pair(ndims, t, t, weight, i, j, transpose));
      }
    }
  }
  // Without this count the test would pass even if applies turned every case down. More than half
  // of the 360 cases must reach the comparison.
  EXPECT_GT(served, 180) << "full masks and unit weights should take the fast loops";
}

// ---- averages ---------------------------------------------------------------------------------

TEST(AveragesCrosscheck, MeanAgreesWithTheReference) {
  Random r(10);
  Failures failures;
  for (int k = 0; k < 600; k++) {
    const Values values = pick(r, {Values::kSmallIntegers, Values::kReals, Values::kWideScale,
                                   Values::kInfinities, Values::kNaNs, Values::kSignedZeros});
    const int n = r.integer(0, 100);
    std::vector<double> x(n);
    for (double& v : x) v = draw_value(r, values);
    const double got = mean(n, x.data());
    const double expected = reference::mean(n, x.data());
    if (!same_bits(got, expected))
      failures.report("mean of " + show(x) + ": " + show(got) + " vs " + show(expected));
  }
  // A count of 0 or less must not touch the null array. The value is compared with the reference's
  // instead of being written out here.
  for (int n : {0, -1, -7, INT_MIN}) {
    const double got = mean(n, nullptr);
    const double expected = reference::mean(n, nullptr);
    EXPECT_TRUE(same_bits(got, expected)) << "mean(" << n << ") " << show(got) << " vs " << show(expected);
  }
}

// Arrays for median: many ties (values from a narrow range), reals, infinities. NaN and -0.0 are
// left out: with them the result depends on choices the algorithm leaves open.
std::vector<double> make_median_input(Random& r, int n) {
  std::vector<double> x(n);
  const int kind = r.integer(0, 4);
  // With a spread of 0 all values of the narrow kinds are equal; with 4 there are at most 9
  // different ones, so longer arrays are full of ties around the median.
  const int spread = r.integer(0, 4);
  for (double& v : x) {
    switch (kind) {
      case 0: v = r.integer(0, spread); break;
      case 1: v = (r.real() * 2 - 1) * 50; break;
      case 2: v = r.chance(0.2) ? (r.chance(0.5) ? kInf : -kInf) : r.integer(-spread, spread); break;
      case 3: v = r.integer(1, 10) * 0.1; break;
      // The constant is half of the largest double. Twice it is still finite, but the sum of two
      // such values overflows to infinity, so averaging the middle pair in another way than the
      // reference shows. The integer 0 gives 0.0 and not -0.0, as the note above requires.
      default: v = r.integer(-2, 2) * 0x1.fffffffffffffp1022; break;  // the mean of two may overflow
    }
  }
  if (r.chance(0.2)) {  // sorted, reversed and organ-pipe inputs
    std::sort(x.begin(), x.end());
    if (r.chance(0.5)) std::reverse(x.begin(), x.end());
    // Reversing the first half of a sorted array makes it fall and then rise: 1 2 3 4 5 6 becomes
    // 3 2 1 4 5 6.
    if (r.chance(0.3)) std::reverse(x.begin(), x.begin() + n / 2);
  }
  return x;
}

TEST(AveragesCrosscheck, MedianGivesTheValueAndThePermutationOfTheReference) {
  Random r(11);
  Failures failures;
  for (int k = 0; k < 10000; k++) {
    // The first 200 cases run through the sizes 0 to 7, 25 times each, so the shortest arrays,
    // where the ends of the search meet, are covered for certain. Later ones go up to 40, or to
    // 400 one time in ten.
    const int n = k < 200 ? k % 8 : r.integer(0, r.chance(0.1) ? 400 : 40);
    const std::vector<double> input = make_median_input(r, n);
    // median rearranges its array in place, so each side gets a copy of its own and the input is
    // kept for the message. The order left behind is part of what is compared.
    std::vector<double> got_array = input, expected_array = input;
    const double got = median(n, got_array.data());
    const double expected = reference::median(n, expected_array.data());
    bool array_same = true;
    for (int i = 0; i < n; i++) array_same = array_same && same_bits(got_array[i], expected_array[i]);
    if (!same_bits(got, expected) || !array_same)
      failures.report("median of " + show(input) + ": " + show(got) + " vs " + show(expected) +
                      "\n  left " + show(got_array) + "\n  reference " + show(expected_array));
  }
  for (int n : {0, -1, INT_MIN}) EXPECT_TRUE(same_bits(median(n, nullptr), 0.0)) << "median(" << n << ")";
}

// ---- centroids --------------------------------------------------------------------------------

struct CentroidCase {
  int nclusters = 1, nitems = 0, ndims = 0, transpose = 0;
  Table data;
  std::vector<int> ids;
};

CentroidCase make_centroid_case(Random& r, bool medians) {
  CentroidCase c;
  c.transpose = pick(r, {0, 1, -3});
  c.nitems = r.integer(0, 30);
  c.ndims = r.integer(0, 10);
  // Drawn independently of nitems, so there can be more clusters than items, and always at least
  // 1, as the ids below are drawn from 0 to nclusters - 1.
  c.nclusters = r.integer(1, 8);
  // NaN is kept out for medians, since their result would depend on where the selection happens to
  // put it; the means carry it through their sums and can be compared.
  const Values values = medians ? pick(r, {Values::kSmallIntegers, Values::kReals, Values::kInfinities})
                                : pick(r, {Values::kSmallIntegers, Values::kReals, Values::kWideScale,
                                           Values::kInfinities, Values::kNaNs});
  c.data = make_items(r, c.nitems, c.ndims, c.transpose, values,
                      pick(r, {Masks::kOnes, Masks::kNonzero, Masks::kSomeMissing, Masks::kMostlyMissing}));
  c.ids.resize(c.nitems);
  for (int& id : c.ids) id = r.integer(0, c.nclusters - 1);  // some clusters may stay empty
  return c;
}

// A centroid matrix and mask oriented like the data, filled with values that a call must overwrite.
Table make_centroids(const CentroidCase& c) {
  // The centroids take the place of the items: clusters by dimensions when the items are rows,
  // dimensions by clusters when they are columns.
  Table t = c.transpose ? Table(c.ndims, c.nclusters) : Table(c.nclusters, c.ndims);
  // Both tables of a comparison start with the same odd values. A cell that only one side writes
  // therefore shows as a difference, and so does a mask left at 99 where the other side stores 0
  // or 1.
  for (auto& row : t.values) std::fill(row.begin(), row.end(), -12345.5);
  for (auto& row : t.present) std::fill(row.begin(), row.end(), 99);
  return t;
}

std::string describe_centroids(CentroidCase& c) {
  std::ostringstream s;
  s << "nclusters " << c.nclusters << ", transpose " << c.transpose << ", ids " << show_ints(c.ids);
  for (int k = 0; k < c.nitems; k++) {
    std::vector<double> v;
    std::vector<int> m;
    for (int d = 0; d < c.ndims; d++) {
      v.push_back(c.data.value(k, d, c.transpose));
      m.push_back(c.data.mask_at(k, d, c.transpose));
    }
    s << "\n  item " << k << " " << show(v) << " mask " << show_ints(m);
  }
  return s.str();
}

bool same_tables(Table& a, Table& b) {
  // The shape comes first because the loops use the bounds of a for both tables. Values are
  // compared even where the mask is 0, so what a method leaves in a missing centroid cell has to
  // match too.
  if (a.nrows != b.nrows || a.ncols != b.ncols) return false;
  for (int i = 0; i < a.nrows; i++)
    for (int j = 0; j < a.ncols; j++)
      if (!same_bits(a.values[i][j], b.values[i][j]) || a.present[i][j] != b.present[i][j]) return false;
  return true;
}

TEST(CentroidsCrosscheck, BothMethodsAgreeWithTheReference) {
  Random r(12);
  Failures failures;
  for (int k = 0; k < 4000; k++) {
    const char method = k % 2 ? 'm' : 'a';
    CentroidCase c = make_centroid_case(r, method == 'm');
    Table got = make_centroids(c), expected = make_centroids(c);
    const int rc = getclustercentroids(c.nclusters, c.data.nrows, c.data.ncols, c.data.data(),
                                       c.data.mask(), c.ids.data(), got.data(), got.mask(),
                                       c.transpose, method);
    reference::getclustercentroids(c.nclusters, c.data.nrows, c.data.ncols, c.data.data(),
                                   c.data.mask(), c.ids.data(), expected.data(), expected.mask(),
                                   c.transpose, method);
    // The library must return 1 for both methods. An empty cluster is no failure: it has to give
    // the same values and masks as in the reference.
    if (rc != 1 || !same_tables(got, expected))
      failures.report(std::string("getclustercentroids '") + method + "' returns " + std::to_string(rc) +
                      " or differs; " + describe_centroids(c));
  }
}

TEST(CentroidsCrosscheck, MeansAndMediansAgreeWhenCalledDirectly) {
  Random r(13);
  Failures failures;
  for (int k = 0; k < 2000; k++) {
    const bool medians = k % 2;
    CentroidCase c = make_centroid_case(r, medians);
    Table got = make_centroids(c), expected = make_centroids(c);
    // One entry more than the items need, so the pointer is usable even for 0 items. Filled with
    // NaN, the scratch spoils a median of the library that reads an entry before writing it.
    std::vector<double> scratch(c.nitems + 1, kNaN);
    if (medians) {
      cluster::getclustermedians(c.nclusters, c.data.nrows, c.data.ncols, c.data.data(), c.data.mask(),
                                 c.ids.data(), got.data(), got.mask(), c.transpose, scratch.data());
      reference::getclustermedians(c.nclusters, c.data.nrows, c.data.ncols, c.data.data(),
                                   c.data.mask(), c.ids.data(), expected.data(), expected.mask(),
                                   c.transpose, scratch.data());
    } else {
      cluster::getclustermeans(c.nclusters, c.data.nrows, c.data.ncols, c.data.data(), c.data.mask(),
                               c.ids.data(), got.data(), got.mask(), c.transpose);
      reference::getclustermeans(c.nclusters, c.data.nrows, c.data.ncols, c.data.data(), c.data.mask(),
                                 c.ids.data(), expected.data(), expected.mask(), c.transpose);
    }
    if (!same_tables(got, expected))
      failures.report(std::string(medians ? "getclustermedians" : "getclustermeans") + " differs; " +
                      describe_centroids(c));
  }
}

TEST(CentroidsCrosscheck, EveryOtherMethodCodeWritesNothing) {
  Random r(14);
  CentroidCase c = make_centroid_case(r, false);
  for (int code = CHAR_MIN; code <= CHAR_MAX; code++) {
    if (code == 'a' || code == 'm') continue;
    // Both tables are made anew for each code and hold the same fill values, so a write under one
    // code cannot hide a write under the next.
    Table got = make_centroids(c), untouched = make_centroids(c);
    EXPECT_EQ(getclustercentroids(c.nclusters, c.data.nrows, c.data.ncols, c.data.data(), c.data.mask(),
                                  c.ids.data(), got.data(), got.mask(), c.transpose, static_cast<char>(code)),
              0)
        << "method " << code;
    EXPECT_TRUE(same_tables(got, untouched)) << "method " << code;
  }
}

// ---- data matrix with mask --------------------------------------------------------------------

TEST(DatamaskCrosscheck, MakesMatricesOfTheAskedShape) {
  struct Shape {
    int nrows, ncols;
  };
  // No rows and no columns are valid shapes and must report success, not the failure that negative
  // sizes give.
  for (const Shape& s : {Shape{0, 0}, Shape{0, 4}, Shape{3, 0}, Shape{1, 1}, Shape{4, 7}, Shape{60, 2}}) {
    double** data = nullptr;
    int** mask = nullptr;
    ASSERT_EQ(cluster::makedatamask(s.nrows, s.ncols, &data, &mask), 1) << s.nrows << " x " << s.ncols;
    std::set<void*> distinct;
    for (int i = 0; i < s.nrows; i++) {
      distinct.insert(data[i]);
      distinct.insert(mask[i]);
      for (int j = 0; j < s.ncols; j++) {  // every cell writable: the sanitizer checks the bounds
        data[i][j] = i + j;
        mask[i][j] = i - j;
      }
    }
    // A null or shared row would fall together in the set. For 3 rows of 0 columns there must
    // still be 6 different pointers, so even rows without cells need an allocation each.
    EXPECT_EQ(static_cast<int>(distinct.size()), 2 * s.nrows) << "rows are allocations of their own";
    // A matrix it makes is a data matrix like any other: the reference reads it the same way.
    if (s.nrows >= 2) {
      std::vector<double> w(s.ncols, 1.0);
      EXPECT_TRUE(same_bits(cluster::euclid(s.ncols, data, data, mask, mask, w.data(), 0, 1, 0),
                            reference::euclid(s.ncols, data, data, mask, mask, w.data(), 0, 1, 0)));
    }
    cluster::freedatamask(s.nrows, data, mask);
  }
}

// The allocations come in the documented order (the two row-pointer arrays, then a data row and a
// mask row for each row); a failure at either array leaves the out-parameters as they were, a
// failure at a row sets both to null, and nothing stays allocated.
TEST(DatamaskCrosscheck, EveryFailedAllocationIsReportedAndReleased) {
  cluster::AllocHook& hook = cluster::allochook();
  const int nrows = 4, ncols = 3;
  // With 4 rows there are 2 + 2 * 4 = 10 allocations, and each is made to fail once. The bound has
  // to follow any change in how many allocations makedatamask makes, or some failures go untested.
  for (long k = 1; k <= 2 + 2 * nrows; k++) {
    // The address of the hook serves as a value that is neither null nor a matrix. It is only
    // compared and never read through.
    double** sentinel_data = reinterpret_cast<double**>(&hook);
    int** sentinel_mask = reinterpret_cast<int**>(&hook);
    double** data = sentinel_data;
    int** mask = sentinel_mask;
    const long live = hook.live;
    // k counts allocations from this call on, so the counter is cleared before the failure is
    // armed.
    hook.count = 0;
    hook.fail_at = k;
    const int rc = cluster::makedatamask(nrows, ncols, &data, &mask);
    // Disarmed straight after the call, so that no later allocation through the hook is made to
    // fail.
    hook.fail_at = 0;
    EXPECT_EQ(rc, 0) << "allocation " << k;
    EXPECT_EQ(hook.live, live) << "allocation " << k;
    if (k <= 2) {
      EXPECT_EQ(data, sentinel_data) << "allocation " << k;
      EXPECT_EQ(mask, sentinel_mask) << "allocation " << k;
    } else {
      EXPECT_EQ(data, nullptr) << "allocation " << k;
      EXPECT_EQ(mask, nullptr) << "allocation " << k;
    }
  }
}

// ---- the reference itself ---------------------------------------------------------------------
// The documented worked examples, run on the reference: the oracle above reads the documentation
// the way these numbers demand.
TEST(ReferenceItself, ReproducesTheDocumentedExamples) {
  Table t(2, 3);
  t.values = {{1, 2, 3}, {3, 5, 1}};
  // Assigning new values may replace the storage of the inner vectors, so the row pointers must be
  // set again after each assignment before data() is used.
  t.rows = {t.values[0].data(), t.values[1].data()};
  const std::vector<double> ones(3, 1.0), w13 = {1, 3, 1};
  // Two dimensions are asked for, so the third column is not read. The items (1,2) and (3,5) give
  // (4 + 9) / 2 = 6.5, with the weights 1 and 3 (4 + 27) / 4 = 7.75, and for the absolute
  // differences (2 + 3) / 2 = 2.5.
  EXPECT_EQ(reference::euclid(2, t.data(), t.data(), t.mask(), t.mask(), ones.data(), 0, 1, 0), 6.5);
  EXPECT_EQ(reference::euclid(2, t.data(), t.data(), t.mask(), t.mask(), w13.data(), 0, 1, 0), 7.75);
  EXPECT_EQ(reference::cityblock(2, t.data(), t.data(), t.mask(), t.mask(), ones.data(), 0, 1, 0), 2.5);
  t.values = {{1, 2, 3}, {3, 2, 1}};
  t.rows = {t.values[0].data(), t.values[1].data()};
  // The second item is the first one reversed, so the correlation is -1: the distance is 1 - (-1)
  // = 2, and with the absolute value 1 - 1 = 0.
  EXPECT_EQ(reference::correlation(3, t.data(), t.data(), t.mask(), t.mask(), ones.data(), 0, 1, 0), 2.0);
  EXPECT_EQ(reference::acorrelation(3, t.data(), t.data(), t.mask(), t.mask(), ones.data(), 0, 1, 0), 0.0);
  t.values = {{1, 2, 3}, {1, 3, 2}};
  t.rows = {t.values[0].data(), t.values[1].data()};
  // Of the three pairs of dimensions two agree in order and one does not, so tau is (2 - 1) / 3
  // and the distance 2/3. For spearman the ranks differ by 0, 1 and 1, so rho is 1 - 6 * 2 / 24 =
  // 0.5 and the distance 0.5.
  EXPECT_NEAR(reference::kendall(3, t.data(), t.data(), t.mask(), t.mask(), ones.data(), 0, 1, 0), 2.0 / 3, 1e-15);
  EXPECT_NEAR(reference::spearman(3, t.data(), t.data(), t.mask(), t.mask(), ones.data(), 0, 1, 0), 0.5, 1e-15);

  // Ranks start at 0: the 5 gets 0 and the 10 gets 1, while the two 20s share the places 2 and 3
  // and get their mean, 2.5.
  const double v[] = {10, 20, 20, 5};
  double* rank = reference::getrank(4, v);
  EXPECT_EQ(std::vector<double>(rank, rank + 4), (std::vector<double>{1, 2.5, 2.5, 0}));
  std::free(rank);

  struct MedianExample {
    std::vector<double> input, left;
    double result;
  };
  // The arrays left behind are only partly sorted: 5 1 4 2 3 ends as 2 1 3 4 5, with the median 3
  // in the middle. For the six values the middle pair 3 and 4 gives 3.5. These orders hold for one
  // way of selecting, so another algorithm would fail here even with correct medians.
  for (const MedianExample& e : {MedianExample{{3, 1}, {3, 1}, 2.0},
                                 MedianExample{{5, 1, 4, 2, 3}, {2, 1, 3, 4, 5}, 3.0},
                                 MedianExample{{6, 5, 1, 4, 2, 3}, {3, 2, 1, 4, 5, 6}, 3.5},
                                 MedianExample{{2, 2, 2, 2}, {2, 2, 2, 2}, 2.0}}) {
    std::vector<double> x = e.input;
    EXPECT_EQ(reference::median(static_cast<int>(x.size()), x.data()), e.result) << show(e.input);
    EXPECT_EQ(x, e.left) << show(e.input);
  }

  Table points(3, 2);
  points.values = {{0, 0}, {3, 4}, {6, 8}};
  points.rows = {points.values[0].data(), points.values[1].data(), points.values[2].data()};
  // The weights have three entries but only the first two are used, one for each column. The
  // result is (9 + 16) / 2 = 12.5 between neighbours and (36 + 64) / 2 = 50 between the ends.
  double** d = reference::distancematrix(3, 2, points.data(), points.mask(), ones.data(), 'e', 0);
  EXPECT_EQ(d[0], nullptr);
  EXPECT_EQ(d[1][0], 12.5);
  EXPECT_EQ(d[2][0], 50.0);
  EXPECT_EQ(d[2][1], 12.5);
  reference::freedistancematrix(d, 3);
}

}  // namespace
