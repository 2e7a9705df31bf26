// k-medoids and cluster medoids: the worked example, ties, undefined sums, the failure signals,
// and the call compared with a plain transcription of the algorithm on random distance matrices.
#include <cfloat>
#include <climits>
#include <random>

#include "testing.h"

namespace {

// A distance matrix held by row pointers, row 0 null, as the library lays it out.
struct Distances {
  std::vector<std::vector<double>> rows;
  std::vector<double*> pointers;
  explicit Distances(const std::vector<std::vector<double>>& lower) : rows(lower) {
    rows.insert(rows.begin(), std::vector<double>{});
    for (auto& r : rows) pointers.push_back(r.empty() ? nullptr : r.data());
  }
  double** get() { return pointers.data(); }
  int nitems() const { return static_cast<int>(rows.size()); }
  double at(int a, int b) const { return a > b ? rows[a][b] : rows[b][a]; }
};

struct Result {
  std::vector<int> ids;
  double error = -7.0;
  int nfound = -7;
};

Result run(Distances& d, int nclusters, int npass, std::vector<int> ids) {
  Result r{std::move(ids)};
  kmedoids(nclusters, d.nitems(), d.get(), npass, r.ids.data(), &r.error, &r.nfound);
  return r;
}

// The medoids by the scan of the definition: each summation stops as soon as its running sum
// exceeds the best sum of its cluster; a cluster none of whose sums falls below the largest double
// keeps its first member.
void plainmedoids(const Distances& d, int nclusters, const std::vector<int>& ids,
                  std::vector<int>& medoids, std::vector<double>& costs) {
  const int n = d.nitems();
  costs.assign(nclusters, DBL_MAX);
  for (int i = n - 1; i >= 0; i--) medoids[ids[i]] = i;
  for (int i = 0; i < n; i++) {
    const int c = ids[i];
    double sum = 0;
    bool stopped = false;
    for (int k = 0; k < n && !stopped; k++)
      if (k != i && ids[k] == c) {
        sum += d.at(i, k);
        stopped = sum > costs[c];
      }
    if (!stopped && sum < costs[c]) {
      costs[c] = sum;
      medoids[c] = i;
    }
  }
}

// The algorithm as documented, with the plain scan for the medoids, the first pass always the
// best.
Result reference(const Distances& d, int nclusters, int npass, std::vector<int> ids) {
  const int n = d.nitems();
  std::vector<int> work = ids, saved, medoids(nclusters);
  std::vector<double> costs;
  Result best{ids, DBL_MAX, -1};
  for (int pass = 0; pass < std::max(npass, 1); pass++) {
    if (npass != 0) cluster::randomassign(nclusters, n, work.data());
    double previous = DBL_MAX, total;
    int period = 10;
    for (int t = 0;; t++) {
      if (t % period == 0) {
        saved = work;
        if (period <= 1073741822) period *= 2;
      }
      plainmedoids(d, nclusters, work, medoids, costs);
      total = 0;
      for (int i = 0; i < n; i++) {
        double nearest = DBL_MAX;
        for (int j = 0; j < nclusters; j++) {
          if (i == medoids[j]) {
            work[i] = j;
            nearest = 0;
            break;
          }
          if (d.at(i, medoids[j]) < nearest) {
            work[i] = j;
            nearest = d.at(i, medoids[j]);
          }
        }
        total += nearest;
      }
      if (total >= previous || work == saved) break;
      previous = total;
    }
    std::vector<int> solution(n);
    for (int i = 0; i < n; i++) solution[i] = medoids[work[i]];
    if (pass == 0 || total < best.error)
      best = {solution, total, 1};
    else if (solution == best.ids)
      best.nfound++;
  }
  return best;
}

// The kinds of distance matrices the medoids are checked on: small integers (equal sums and equal
// distances everywhere), tenths (sums that round, so that only the order of the plain loop gives
// their bits), small integers with negative distances (a running sum may rise above the best sum
// and fall below it again, and the plain scan has stopped it), with NaN and infinities of both
// signs, and with distances so large that two of them sum to infinity (clusters none of whose
// sums falls below the largest double).
enum class Kind { integers, tenths, negatives, undefined, huge };
constexpr Kind kKinds[] = {Kind::integers, Kind::tenths, Kind::negatives, Kind::undefined,
                           Kind::huge};

double drawdistance(std::mt19937& generator, Kind kind) {
  const int v = static_cast<int>(generator() % 7);
  const int odds = static_cast<int>(generator() % 16);
  switch (kind) {
    case Kind::integers: return v;
    case Kind::tenths: return v * 0.1;
    case Kind::negatives: return v - 2;
    case Kind::undefined:
      return odds == 0 ? std::nan("") : odds == 1 ? INFINITY : odds == 2 ? -INFINITY : v;
    case Kind::huge: return odds < 4 ? DBL_MAX / 2 * (1 + v % 2) : v;
  }
  return v;
}

Distances drawmatrix(std::mt19937& generator, int n, Kind kind) {
  std::vector<std::vector<double>> lower;
  for (int i = 1; i < n; i++) {
    lower.emplace_back(i);
    for (double& x : lower.back()) x = drawdistance(generator, kind);
  }
  return Distances(lower);
}

// A random partition of n items into nclusters numbers in which cluster 0 is a singleton. With
// full every cluster has a member (items 0 .. nclusters-1 start them); otherwise cluster 1 stays
// empty when there are three or more clusters.
std::vector<int> drawpartition(std::mt19937& generator, int n, int nclusters, bool full) {
  std::vector<int> ids(n);
  for (int i = 0; i < n; i++) {
    ids[i] = full && i < nclusters ? i : static_cast<int>(generator() % nclusters);
    if (i > 0 && ids[i] == 0 && nclusters > 1)
      ids[i] = 1 + static_cast<int>(generator() % (nclusters - 1));
    if (!full && nclusters > 2 && ids[i] == 1) ids[i] = 2;
  }
  return ids;
}

Distances fouritems() { return Distances({{1}, {10, 9}, {11, 10, 1}}); }

TEST(Kmedoids, WorkedExampleOfFourItems) {
  Distances d = fouritems();
  const Result r = run(d, 2, 0, {0, 1, 0, 1});
  EXPECT_EQ(r.ids, (std::vector<int>{0, 0, 2, 2}));
  EXPECT_EQ(r.error, 2.0);
  EXPECT_EQ(r.nfound, 1);
}

TEST(Kmedoids, AsManyClustersAsItemsMakesEveryItemItsOwnMedoid) {
  Distances d = fouritems();
  set_seed(4);
  const Result r = run(d, 4, 3, std::vector<int>(4, -1));
  EXPECT_EQ(r.ids, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(r.error, 0.0);
  EXPECT_EQ(r.nfound, 3);
}

TEST(Kmedoids, AnItemAtDistanceZeroFromAnotherMedoidStaysWithItsOwn) {
  // Items 0 and 1 coincide and are the medoids of clusters 0 and 1; item 2 is equally far from
  // both and goes to the lower cluster.
  Distances d({{0}, {5, 5}});
  const Result r = run(d, 2, 0, {0, 1, 1});
  EXPECT_EQ(r.ids, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(r.error, 5.0);
}

TEST(Kmedoids, InadmissibleArgumentsSetNfoundZeroAndWriteNothingElse) {
  Distances d = fouritems();
  struct Case {
    int nclusters, npass;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {5, 3, {9, 9, 9, 9}},  // more clusters than items
      {0, 3, {9, 9, 9, 9}},  // no cluster
      {-1, 0, {0, 0, 0, 0}},
      {2, 0, {0, 1, 2, 0}},  // a number outside 0 .. nclusters-1
      {3, 0, {0, 1, 1, 0}},  // cluster 2 empty
  };
  for (const Case& c : cases) {
    const Result r = run(d, c.nclusters, c.npass, c.ids);
    EXPECT_EQ(r.nfound, 0) << c.nclusters;
    EXPECT_EQ(r.ids, c.ids) << c.nclusters;
    EXPECT_EQ(r.error, -7.0) << c.nclusters;
  }
}

TEST(Getclustermedoids, LowestNumberWinsEqualSumsAndEmptyClustersKeepTheirEntry) {
  Distances d = fouritems();
  std::vector<int> medoids = {-5, -5, 77};
  std::vector<double> costs(3);
  getclustermedoids(3, 4, d.get(), std::vector<int>{0, 1, 0, 1}.data(), medoids.data(), costs.data());
  EXPECT_EQ(medoids, (std::vector<int>{0, 1, 77})) << "items 0 and 2 both sum to 10";
  EXPECT_EQ(costs, (std::vector<double>{10, 10, DBL_MAX}));
}

TEST(Getclustermedoids, UndefinedSumsStillGiveAMemberAsMedoid) {
  const double nan = std::nan(""), inf = INFINITY;
  for (double bad : {nan, inf}) {
    Distances d({{bad}, {bad, 1}, {bad, bad, bad}});
    std::vector<int> medoids = {-5, -5};
    std::vector<double> costs(2);
    getclustermedoids(2, 4, d.get(), std::vector<int>{1, 0, 1, 0}.data(), medoids.data(), costs.data());
    EXPECT_EQ(medoids, (std::vector<int>{1, 0})) << bad;
  }
}

TEST(Getclustermedoids, ANumberOutOfRangeOrANegativeSizeWritesNothing) {
  // Each output array sits between guard entries, so a write just before or after it shows.
  struct Case {
    int nclusters, nitems;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {2, 4, {0, 1, -1, 1}},       // below the range
      {2, 4, {0, 1, 2, 1}},        // nclusters itself
      {2, 4, {INT_MIN, 1, 0, 1}},  // the most negative int
      {2, 4, {0, 1, 0, INT_MAX}},
      {-1, 4, {0, 1, 0, 1}},       // a negative number of clusters
      {2, -1, {0, 1, 0, 1}},       // a negative number of items
  };
  Distances d = fouritems();
  for (const Case& c : cases) {
    std::vector<int> medoids = {-9, -5, -5, -9};
    std::vector<double> costs = {-9.0, -5.0, -5.0, -9.0};
    getclustermedoids(c.nclusters, c.nitems, d.get(), c.ids.data(), medoids.data() + 1,
                      costs.data() + 1);
    EXPECT_EQ(medoids, (std::vector<int>{-9, -5, -5, -9})) << testing::PrintToString(c.ids);
    EXPECT_EQ(costs, (std::vector<double>{-9.0, -5.0, -5.0, -9.0}))
        << testing::PrintToString(c.ids);
  }
}

TEST(Kmedoids, NanDistancesFinishWithASolution) {
  const double nan = std::nan("");
  Distances d({{nan}, {nan, nan}, {nan, nan, nan}});
  set_seed(6);
  const Result r = run(d, 2, 3, std::vector<int>(4, -1));
  EXPECT_GE(r.nfound, 1);
  for (int i = 0; i < 4; i++) {
    ASSERT_GE(r.ids[i], 0);
    ASSERT_LT(r.ids[i], 4);
    EXPECT_EQ(r.ids[r.ids[i]], r.ids[i]) << "every item is named by a medoid";
  }
}

TEST(Kmedoids, OneSeedGivesOneResultAndNpassZeroIgnoresIt) {
  Distances d = fouritems();
  set_seed(1);
  const Result a = run(d, 2, 0, {0, 1, 0, 1});
  set_seed(99);
  EXPECT_EQ(run(d, 2, 0, {0, 1, 0, 1}).ids, a.ids);
  set_seed(13);
  const Result b = run(d, 2, -2, std::vector<int>(4));
  set_seed(13);
  const Result c = run(d, 2, 1, std::vector<int>(4));
  EXPECT_EQ(b.ids, c.ids) << "npass -2 is npass 1";
  EXPECT_EQ(b.nfound, c.nfound);
}

TEST(Kmedoids, EqualsThePlainAlgorithmOnRandomDistanceMatrices) {
  std::mt19937 generator(77);
  for (Kind kind : kKinds)
    for (int trial = 0; trial < 150; trial++) {
      const int n = 1 + static_cast<int>(generator() % 40);
      Distances d = drawmatrix(generator, n, kind);
      const int nclusters = 1 + static_cast<int>(generator() % std::min(n, 7));
      const int npass = trial % 9 == 0 ? 0 : 1 + trial % 5;
      const std::vector<int> start = drawpartition(generator, n, nclusters, true);
      const int seed = static_cast<int>(generator());
      set_seed(seed);
      const Result got = run(d, nclusters, npass, start);
      set_seed(seed);
      const Result want = reference(d, nclusters, npass, start);
      const std::string where =
          "kind " + std::to_string(static_cast<int>(kind)) + ", trial " + std::to_string(trial);
      EXPECT_EQ(got.ids, want.ids) << where;
      EXPECT_TRUE(testing_support::same_bits(got.error, want.error)) << where;
      EXPECT_EQ(got.nfound, want.nfound) << where;
    }
}

// getclustermedoids against the plain scan: small matrices whose clusters fill a few lanes, and
// one large enough for threads, at 1, 2, 3 and 8 of them.
void expectplainmedoids(const Distances& d, int nclusters, const std::vector<int>& ids,
                        const std::string& where) {
  std::vector<int> want(nclusters, -5), got(nclusters, -5);
  std::vector<double> wantcosts, costs(nclusters);
  plainmedoids(d, nclusters, ids, want, wantcosts);
  getclustermedoids(nclusters, d.nitems(), const_cast<Distances&>(d).get(), ids.data(), got.data(),
                    costs.data());
  EXPECT_EQ(got, want) << where;
  for (int c = 0; c < nclusters; c++)
    EXPECT_TRUE(testing_support::same_bits(costs[c], wantcosts[c]))
        << where << ", cluster " << c << ": " << costs[c] << " for " << wantcosts[c];
}

TEST(Getclustermedoids, EqualsThePlainScanWithTiesNanInfinitiesAndNegatives) {
  std::mt19937 generator(31);
  for (Kind kind : kKinds)
    for (int trial = 0; trial < 300; trial++) {
      const int n = 1 + static_cast<int>(generator() % 60);
      const Distances d = drawmatrix(generator, n, kind);
      const int nclusters = 1 + static_cast<int>(generator() % 8);
      expectplainmedoids(d, nclusters, drawpartition(generator, n, nclusters, trial % 2),
                         "kind " + std::to_string(static_cast<int>(kind)) + ", trial " +
                             std::to_string(trial));
    }
}

TEST(Getclustermedoids, EqualsThePlainScanAtEveryThreadCount) {
  std::mt19937 generator(32);
  for (Kind kind : {Kind::tenths, Kind::negatives, Kind::undefined}) {
    // Two clusters of about 1200 members besides a singleton and an empty one: 2.9 million
    // terms, enough for 8 threads.
    const Distances d = drawmatrix(generator, 2400, kind);
    const std::vector<int> ids = drawpartition(generator, 2400, 4, false);
    for (const char* threads : {"1", "2", "3", "8"}) {
      testing_support::Setting setting("CLUSTER_NUM_THREADS", threads);
      expectplainmedoids(d, 4, ids, std::string(threads) + " threads");
    }
  }
}

TEST(Getclustermedoids, ExhaustedMemoryStillGivesTheMedoids) {
  std::mt19937 generator(33);
  const Distances d = drawmatrix(generator, 50, Kind::negatives);
  const std::vector<int> ids = drawpartition(generator, 50, 4, false);
  testing_support::sweep_allocations([&] { expectplainmedoids(d, 4, ids, "scan"); },
                                     [](long) {});
}

TEST(Kmedoids, ExhaustedMemoryGivesNfoundMinusOneAndLeavesNothing) {
  Distances d = fouritems();
  for (int npass : {0, 1, 3}) {
    Result r;
    testing_support::sweep_allocations(
        [&] {
          set_seed(2);
          r = run(d, 2, npass, {0, 1, 0, 1});
        },
        [&](long k) { EXPECT_EQ(r.nfound, -1) << npass << " allocation " << k; });
  }
}

}  // namespace
