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

// The algorithm as documented: full sums for the medoids, the first pass always the best.
Result reference(const Distances& d, int nclusters, int npass, std::vector<int> ids) {
  const int n = d.nitems();
  std::vector<int> work = ids, saved, medoids(nclusters);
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
      std::vector<double> costs(nclusters, DBL_MAX);
      for (int i = 0; i < n; i++) {
        double sum = 0;
        for (int k = 0; k < n; k++)
          if (k != i && work[k] == work[i]) sum += d.at(i, k);
        if (sum < costs[work[i]]) {
          costs[work[i]] = sum;
          medoids[work[i]] = i;
        }
      }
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
    if (total < best.error)
      best = {solution, total, 1};
    else if (solution == best.ids)
      best.nfound++;
  }
  return best;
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

// Small integer distances make equal sums and equal distances frequent.
TEST(Kmedoids, EqualsThePlainAlgorithmOnRandomDistanceMatrices) {
  std::mt19937 generator(77);
  std::uniform_int_distribution<int> value(0, 6), size(1, 40);
  for (int trial = 0; trial < 400; trial++) {
    const int n = size(generator);
    std::vector<std::vector<double>> lower;
    for (int i = 1; i < n; i++) {
      lower.emplace_back(i);
      for (double& x : lower.back()) x = value(generator) * (trial % 2 ? 1.0 : 0.1);
    }
    Distances d(lower);
    const int nclusters = 1 + static_cast<int>(generator() % std::min(n, 7));
    const int npass = trial % 9 == 0 ? 0 : 1 + trial % 5;
    std::vector<int> start(n);
    for (int i = 0; i < n; i++) start[i] = i < nclusters ? i : static_cast<int>(generator() % nclusters);
    const int seed = static_cast<int>(generator());
    set_seed(seed);
    const Result got = run(d, nclusters, npass, start);
    set_seed(seed);
    const Result want = reference(d, nclusters, npass, start);
    EXPECT_EQ(got.ids, want.ids) << trial;
    EXPECT_TRUE(testing_support::same_bits(got.error, want.error)) << trial;
    EXPECT_EQ(got.nfound, want.nfound) << trial;
  }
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
