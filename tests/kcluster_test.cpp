// k-means and k-medians: the worked example, ties, empty clusters, the failure signals, and the
// call compared with a plain transcription of the algorithm on random inputs.
#include <cfloat>
#include <random>

#include "testing.h"

namespace {

using testing_support::Matrix;
using testing_support::same_bits;

// What one call leaves behind. The -7 values are no result of kcluster, so a test can tell an
// output that was not written from one that was.
struct Result {
  std::vector<int> ids;
  double error = -7.0;
  int nfound = -7;
};

// Calls kcluster on its own copy of ids, which serves both as the initial partition (npass 0) and
// as the output, so the caller's vector keeps its values for later comparison. weight needs one
// entry per dimension: per column, or per row when transpose is set.
Result run(Matrix& m, const std::vector<double>& weight, int nclusters, int npass, char method,
           char metric, std::vector<int> ids, int transpose = 0) {
  Result r{std::move(ids)};
  kcluster(nclusters, m.nrows, m.ncols, m.data(), m.mask(), weight.data(), transpose, npass, method,
           metric, r.ids.data(), &r.error, &r.nfound);
  return r;
}

// The algorithm as documented, one distance call per item and centroid, nothing precomputed.
Result reference(Matrix& m, const std::vector<double>& weight, int nclusters, int npass,
                 char method, char metric, std::vector<int> ids, int transpose) {
  const int nitems = transpose ? m.ncols : m.nrows;
  const int ndims = transpose ? m.nrows : m.ncols;
  // The centroids lie the same way round as the data: one per row, or one per column when
  // transpose is set.
  const int crows = transpose ? ndims : nclusters, ccols = transpose ? nclusters : ndims;
  Matrix centroids(crows, ccols);
  const cluster::DistanceMeasure distance = cluster::setmetric(metric);
  std::vector<int> work = ids, saved(nitems), counts(nclusters), table(nclusters);
  std::vector<double> scratch(nitems);
  Result best{ids, DBL_MAX, 1};
  // A zero or negative npass still makes one pass. Only npass 0 keeps the caller's partition; a
  // negative one draws a random partition like any other.
  for (int pass = 0; pass < std::max(npass, 1); pass++) {
    if (npass != 0) cluster::randomassign(nclusters, nitems, work.data());
    std::fill(counts.begin(), counts.end(), 0);
    for (int c : work) counts[c]++;
    int period = 10;
    double previous = DBL_MAX, total;
    for (int t = 0;; t++) {
      // Remembers the partition before sweeps 0, 20, 40, 80 and so on, since the period doubles at
      // each save. A partition that recurs in a cycle is thus found even when the cycle is long.
      if (t % period == 0) {
        saved = work;
        // Doubling stops while the result still fits an int: 2 * 1073741822 is 2147483644.
        if (period <= 1073741822) period *= 2;
      }
      if (method == 'm')
        cluster::getclustermedians(nclusters, m.nrows, m.ncols, m.data(), m.mask(), work.data(),
                                   centroids.data(), centroids.mask(), transpose, scratch.data());
      else
        cluster::getclustermeans(nclusters, m.nrows, m.ncols, m.data(), m.mask(), work.data(),
                                 centroids.data(), centroids.mask(), transpose);
      total = 0.0;
      for (int i = 0; i < nitems; i++) {
        // The last member of a cluster stays, so no cluster is emptied, and its distance is left
        // out of the total. counts follows the moves made earlier in the same sweep, so whether an
        // item is skipped can depend on the items before it.
        if (counts[work[i]] == 1) continue;
        auto d = [&](int j) {
          return distance(ndims, m.data(), centroids.data(), m.mask(), centroids.mask(),
                          weight.data(), i, j, transpose);
        };
        // Starting from the item's own cluster and moving only on a strictly smaller distance
        // makes a tie stay at home. Among equally near other clusters the lowest number wins,
        // because j ascends.
        double nearest = d(work[i]);
        for (int j = 0; j < nclusters; j++) {
          if (j == work[i]) continue;
          const double dj = d(j);
          if (dj < nearest) {
            counts[work[i]]--;
            work[i] = j;
            counts[j]++;
            nearest = dj;
          }
        }
        // The sum runs in item order; another order could round differently and fail the bitwise
        // comparison of errors.
        total += nearest;
      }
      // A pass ends when the total no longer falls or when the saved partition is back. In sweep 0
      // the saved partition is the starting one, so a first sweep without a net move ends the pass
      // at once. The moves of the last sweep are kept, and total belongs to that sweep.
      if (total >= previous || work == saved) break;
      previous = total;
    }
    // The first pass has nothing to be compared with and becomes the best so far.
    if (npass <= 1 || pass == 0) {
      best = {work, total, 1};
      continue;
    }
    // Two passes agree when they group the items alike, whatever the cluster numbers. table maps
    // each cluster of the best result to its number in this pass: {0, 0, 1} against {1, 1, 0}
    // gives the table {1, 0} and counts as the same solution.
    std::fill(table.begin(), table.end(), -1);
    bool same = true;
    for (int i = 0; i < nitems && same; i++) {
      if (table[best.ids[i]] == -1)
        table[best.ids[i]] = work[i];
      else
        same = table[best.ids[i]] == work[i];
    }
    // A repeated solution raises nfound and keeps the first numbering and error. Only a strictly
    // lower total replaces the best, and the count then starts again at 1.
    if (same)
      best.nfound++;
    else if (total < best.error)
      best = {work, total, 1};
  }
  return best;
}

// The errors are compared by their bits, so a sum taken in another order that rounds differently
// is a failure, not a near match.
void expect_same(const Result& got, const Result& want, const std::string& what) {
  EXPECT_EQ(got.ids, want.ids) << what;
  EXPECT_TRUE(same_bits(got.error, want.error)) << what << ": " << got.error << " vs " << want.error;
  EXPECT_EQ(got.nfound, want.nfound) << what;
}

Matrix column(const std::vector<double>& values) {
  return Matrix(static_cast<int>(values.size()), 1, values);
}

TEST(Kcluster, WorkedExampleOfFourValues) {
  Matrix m = column({0, 1, 10, 11});
  for (char method : {'a', 'm', 'x'}) {
    // The means start at 5 and 6. Item 1 moves to cluster 0 (16 < 25) and item 2 to cluster 1 (16
    // < 25). The means become 0.5 and 10.5, and the four squared distances of 0.25 add up to 1.
    // With two members each, medians give the same numbers.
    const Result r = run(m, {1.0}, 2, 0, method, 'e', {0, 1, 0, 1});
    EXPECT_EQ(r.ids, (std::vector<int>{0, 0, 1, 1})) << method;
    EXPECT_EQ(r.error, 1.0) << method;
    EXPECT_EQ(r.nfound, 1) << method;
  }
}

TEST(Kcluster, TiesStayThenGoToTheLowerCluster) {
  // Item 1 (value 2) and item 0 are as far from the other centroid as from their own: they stay.
  Matrix even = column({0, 2, 1, 1});
  // Both centroids are 1, so every item ties between the clusters; the error is 1 + 1 + 0 + 0.
  const Result stay = run(even, {1.0}, 2, 0, 'a', 'e', {0, 0, 1, 1});
  EXPECT_EQ(stay.ids, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(stay.error, 2.0);
  // Item 4 (value 5) is equally near centroids 0 and 1, both nearer than its own: it joins 0;
  // then item 5 is alone in cluster 2 and is skipped.
  Matrix two = column({4, 4, 6, 6, 5, 100});
  // The centroids start at 4, 6 and 52.5. Value 5 is at squared distance 1 from the first two.
  const Result lower = run(two, {1.0}, 3, 0, 'a', 'e', {0, 0, 1, 1, 2, 2});
  EXPECT_EQ(lower.ids, (std::vector<int>{0, 0, 1, 1, 0, 2}));
  // Cluster 0 ends as {4, 4, 5} with mean 13/3. The expected error is added in item order, as the
  // sweep does, so that it can be compared exactly; item 5 adds nothing.
  const double centroid = 13.0 / 3, near = (4 - centroid) * (4 - centroid);
  EXPECT_EQ(lower.error, near + near + 0.0 + 0.0 + (5 - centroid) * (5 - centroid));
}

TEST(Kcluster, EmptyInitialClusterTakesTheFirstItemAtAPositiveDistance) {
  // Cluster 2 starts empty: its centroid has no dimension, so every item is at distance 0 from it.
  Matrix m = column({0, 2, 10});
  // Item 0 is at distance 1 from its centroid and at 0 from the empty cluster 2, so it moves
  // there. That leaves item 1 alone in cluster 0, and it is skipped although cluster 2 would be
  // nearer.
  const Result r = run(m, {1.0}, 3, 0, 'a', 'e', {0, 0, 1});
  EXPECT_EQ(r.ids, (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(r.error, 0.0);
  EXPECT_EQ(r.nfound, 1);
}

TEST(Kcluster, AsManyClustersAsItemsLeavesEveryItemAlone) {
  Matrix m = column({3, -1, 8, 8, 2});
  set_seed(5);
  // The start of -1 is no valid partition, but it is not used when npass is not 0. With every item
  // alone each sweep skips them all, so the error is 0, and the three passes differ only in their
  // numbering, which makes nfound 3.
  const Result r = run(m, {1.0}, 5, 3, 'a', 'e', std::vector<int>(5, -1));
  std::vector<int> sorted = r.ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(r.error, 0.0);
  EXPECT_EQ(r.nfound, 3);
}

TEST(Kcluster, OneClusterSumsEveryDistanceToTheMean) {
  Matrix m = column({1, 2, 6});
  set_seed(9);
  // The mean is 3. The ids of 7 are out of range and must be overwritten, and three passes with
  // one cluster always find the same solution.
  const Result r = run(m, {1.0}, 1, 3, 'a', 'e', {7, 7, 7});
  EXPECT_EQ(r.ids, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(r.error, 4.0 + 1.0 + 9.0);
  EXPECT_EQ(r.nfound, 3);
}

TEST(Kcluster, InadmissibleArgumentsSetNfoundZeroAndWriteNothingElse) {
  Matrix m = column({0, 1, 10, 11});
  struct Case {
    int nclusters, npass;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {5, 3, {9, 9, 9, 9}},   // more clusters than items
      {0, 3, {9, 9, 9, 9}},   // no cluster
      {-2, 0, {0, 0, 0, 0}},  // negative count
      {2, 0, {0, 1, 2, 0}},   // initial partition outside 0 .. nclusters-1
      {2, 0, {0, -1, 1, 0}},
  };
  for (const Case& c : cases) {
    const Result r = run(m, {1.0}, c.nclusters, c.npass, 'a', 'e', c.ids);
    EXPECT_EQ(r.nfound, 0) << c.nclusters;
    // The ids and the error must still hold what the caller put there.
    EXPECT_EQ(r.ids, c.ids) << c.nclusters;
    EXPECT_EQ(r.error, -7.0) << c.nclusters;
  }
  // With no items even a single cluster is one too many.
  Matrix empty(0, 3);
  EXPECT_EQ(run(empty, {1, 1, 1}, 1, 1, 'a', 'e', {}).nfound, 0);
}

TEST(Kcluster, OneSeedGivesOneResultAndNpassZeroDrawsNothing) {
  std::mt19937 generator(11);
  std::uniform_int_distribution<int> value(0, 9);
  std::vector<double> v(40 * 3);
  for (double& x : v) x = value(generator);
  Matrix m(40, 3, v);
  const std::vector<double> w(3, 1.0);
  set_seed(42);
  const Result first = run(m, w, 4, 5, 'a', 'e', std::vector<int>(40));
  set_seed(42);
  expect_same(run(m, w, 4, 5, 'a', 'e', std::vector<int>(40)), first, "same seed");

  std::vector<int> start(40);
  // A start in turn, 0, 1, 2, 3, 0 and so on, so that no cluster is empty.
  for (int i = 0; i < 40; i++) start[i] = i % 4;
  set_seed(1);
  const Result fixed = run(m, w, 4, 0, 'a', 'e', start);
  set_seed(2);
  expect_same(run(m, w, 4, 0, 'a', 'e', start), fixed, "npass 0 ignores the seed");
  // The first number after seeding is noted, then must come out again after a call made in
  // between; a single draw inside the call would shift the sequence.
  set_seed(3);
  const double u = cluster::uniform();
  set_seed(3);
  run(m, w, 4, 0, 'a', 'e', start);
  EXPECT_EQ(cluster::uniform(), u) << "npass 0 draws no random number";

  set_seed(8);
  const Result negative = run(m, w, 4, -4, 'a', 'e', std::vector<int>(40));
  set_seed(8);
  expect_same(run(m, w, 4, 1, 'a', 'e', std::vector<int>(40)), negative, "npass -4 is npass 1");
}

// Small integer data make ties frequent; full masks with unit weights take the vectorised loop,
// the others the general one, and both must give the plain algorithm's result to the bit.
TEST(Kcluster, EqualsThePlainAlgorithmOnRandomInputs) {
  std::mt19937 generator(2024);
  std::uniform_int_distribution<int> value(-4, 4), size(1, 30), coin(0, 9);
  for (int trial = 0; trial < 400; trial++) {
    // Up to 30 rows and 1 to 6 columns. The different moduli of trial below combine the options in
    // changing ways.
    const int nrows = size(generator), ncols = 1 + size(generator) % 6;
    const int transpose = trial % 7 == 6;
    const int nitems = transpose ? ncols : nrows, ndims = transpose ? nrows : ncols;
    const bool holes = trial % 3 == 1, weighted = trial % 5 == 2;
    std::vector<double> v(nrows * ncols);
    std::vector<int> mk(nrows * ncols, 1);
    // Multiples of 0.37 are not exact in binary, so in these trials the order of additions can
    // show in the last bits.
    for (double& x : v) x = value(generator) * (trial % 4 == 3 ? 0.37 : 1.0);
    if (holes)
      for (int& x : mk) x = coin(generator) != 0;
    Matrix m(nrows, ncols, v, mk);
    std::vector<double> w(ndims, 1.0);
    if (weighted)
      for (double& x : w) x = 0.5 + coin(generator);
    // Never more clusters than items, which kcluster would refuse.
    const int nclusters = 1 + static_cast<int>(generator() % std::min(nitems, 6));
    const char method = "amx"[trial % 3];
    const char metric = "eeeebcs"[trial % 7];
    const int npass = trial % 11 == 0 ? 0 : 1 + trial % 4;
    std::vector<int> start(nitems);
    // Every entry is in range, so the partition is admissible for npass 0, though some clusters
    // may start empty.
    for (int& c : start) c = static_cast<int>(generator() % nclusters);
    const int seed = static_cast<int>(generator());
    // Both calls draw from the library's own generator, so it is seeded again before each to give
    // them the same random partitions.
    set_seed(seed);
    const Result got = run(m, w, nclusters, npass, method, metric, start, transpose);
    set_seed(seed);
    const Result want = reference(m, w, nclusters, npass, method, metric, start, transpose);
    expect_same(got, want, "trial " + std::to_string(trial));
  }
}

// Large enough for four threads, where a pass's total is summed during the next sweep, the
// centroids of unchanged clusters and the own distances to them are kept and settle visits only
// the movers when they are few: grouped data (passes that end on a rising total), small integers
// (ties, and partitions that repeat) and three points repeated (clusters that come down to a
// single member, whose last member stays and is left out of the total).
TEST(Kcluster, ThreadedCallsEqualThePlainAlgorithm) {
  testing_support::Setting threads("CLUSTER_NUM_THREADS", "4");
  std::mt19937 generator(31);
  std::uniform_real_distribution<double> noise(0.0, 3.0);
  std::uniform_int_distribution<int> small(0, 3);
  constexpr int kItems = 3000, kDims = 6;
  enum class Kind { grouped, small, three };
  struct Case {
    Kind kind;
    char method, metric;
    int npass, nclusters;
  };
  const Case cases[] = {{Kind::grouped, 'a', 'e', 3, 8}, {Kind::small, 'a', 'e', 2, 5},
                        {Kind::small, 'm', 'e', 1, 4},   {Kind::grouped, 'a', 'e', 0, 6},
                        {Kind::grouped, 'a', 'b', 1, 5}, {Kind::three, 'a', 'e', 3, 7},
                        {Kind::three, 'a', 'e', 2, 12}};
  for (const Case& c : cases) {
    std::vector<double> v(static_cast<std::size_t>(kItems) * kDims);
    for (int i = 0; i < kItems; i++) {
      // Drawn for every kind of data, though only the repeated points use it: point 0 is all
      // zeros, and points 1 and 2 are 1 and 2 times (1, 2, ..., 6).
      const int point = static_cast<int>(generator() % 3);
      for (int d = 0; d < kDims; d++)
        v[static_cast<std::size_t>(i) * kDims + d] =
            c.kind == Kind::grouped ? (i % 7) * (d + 2) % 5 + noise(generator)
            : c.kind == Kind::small ? small(generator)
                                    : point * (d + 1);
    }
    Matrix m(kItems, kDims, v);
    const std::vector<double> w(kDims, 1.0);
    std::vector<int> start(kItems);
    // Only the case with npass 0 starts from this partition; the others draw their own.
    for (int& k : start) k = static_cast<int>(generator() % c.nclusters);
    set_seed(77);
    const Result got = run(m, w, c.nclusters, c.npass, c.method, c.metric, start);
    set_seed(77);
    const Result want = reference(m, w, c.nclusters, c.npass, c.method, c.metric, start, 0);
    expect_same(got, want, std::string("case ") + std::to_string(&c - cases));
  }
}

TEST(Kcluster, ExhaustedMemoryGivesNfoundMinusOneAndLeavesNothing) {
  Matrix m(12, 2, {0, 0, 1, 0, 0, 1, 9, 9, 8, 9, 9, 8, 4, 4, 5, 4, 5, 5, 1, 1, 8, 8, 4, 5});
  // Unit weights and unequal ones reach the two different loops, each with its own memory to run
  // out of.
  const std::vector<double> unit(2, 1.0), weight = {1, 2};
  for (char method : {'a', 'm'})
    for (int npass : {0, 1, 3})
      for (const std::vector<double>* w : {&unit, &weight}) {
        Result r;
        const long made = testing_support::sweep_allocations(
            [&] {
              // Seeding inside the repeated call makes each run start from the same random
              // numbers, so the runs differ only in the allocation that fails.
              set_seed(3);
              r = run(m, *w, 3, npass, method, 'e', std::vector<int>(12, 1));
            },
            [&](long k) { EXPECT_EQ(r.nfound, -1) << method << npass << " allocation " << k; });
        // Without this a call that allocated nothing would pass with no failure ever tested.
        EXPECT_GT(made, 0);
      }
}

}  // namespace
