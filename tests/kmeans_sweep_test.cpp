// The sweep of kcluster with its bounds and threads: after every sweep, the partition and the
// total equal those of a shadow sweep that computes every distance by the measure; kcluster's
// outputs are the same bits at every thread count; memory failure on threads.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "kmeans.h"
#include "testing.h"

namespace {

using testing_support::Matrix;
using testing_support::same_bits;

// Sets CLUSTER_NUM_THREADS for one scope (the library reads it at every call).
class Threads {
 public:
  explicit Threads(int n) {
    const char* old = std::getenv("CLUSTER_NUM_THREADS");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("CLUSTER_NUM_THREADS", std::to_string(n).c_str(), 1);
  }
  ~Threads() {
    if (had_)
      setenv("CLUSTER_NUM_THREADS", old_.c_str(), 1);
    else
      unsetenv("CLUSTER_NUM_THREADS");
  }

 private:
  bool had_;
  std::string old_;
};

// The kinds of data on which bounds are hardest to get right.
enum class Kind { random, grid, neartie, scaled };

// nitems x ndims values of one kind. grid: integers 0..3 (and -0.0), so exact ties and duplicate
// items are everywhere; neartie: values 0, 1, 2 moved by a few ulps, so distances to two centroids differ
// by a few ulps; scaled: random values near 2^200, for weights near 2^-200.
Matrix makedata(Kind kind, int nitems, int ndims, std::mt19937& generator) {
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::uniform_int_distribution<int> small(0, 3), ulps(-3, 3);
  std::vector<double> v(static_cast<std::size_t>(nitems) * ndims);
  for (double& x : v) {
    switch (kind) {
      case Kind::random:
        x = uniform(generator);
        break;
      case Kind::grid:
        x = small(generator);
        if (x == 0 && generator() % 2) x = -0.0;  // a sum of -0.0 values is +0.0
        break;
      case Kind::neartie: {
        x = small(generator) % 3;
        for (int k = ulps(generator); k != 0; k += k > 0 ? -1 : 1)
          x = std::nextafter(x, k > 0 ? 10.0 : -10.0);
        break;
      }
      case Kind::scaled:
        x = std::ldexp(uniform(generator), 200);
        break;
    }
  }
  return Matrix(nitems, ndims, v);
}

// The exhaustive sweep as documented: every distance by the measure, moves in item order.
double shadowsweep(const cluster::Items& items, const cluster::CentroidTable& table, int nclusters,
                   std::vector<int>& work, std::vector<int>& counts) {
  double total = 0.0;
  for (int i = 0; i < items.nitems(); i++) {
    if (counts[work[i]] == 1) continue;
    auto d = [&](int j) {
      return cluster::euclid(items.ndims(), items.data, table.data(), items.mask, table.mask(),
                             items.weight, i, j, items.transpose);
    };
    double best = d(work[i]);
    for (int j = 0; j < nclusters; j++) {
      const double dj = d(j);
      if (dj < best) {
        counts[work[i]]--;
        work[i] = j;
        counts[j]++;
        best = dj;
      }
    }
    total += best;
  }
  return total;
}

// Every sweep of passes from random partitions, the library's sweep beside the shadow.
TEST(KmeansSweep, EverySweepEqualsTheExhaustiveSweep) {
  std::mt19937 generator(77);
  struct Case {
    Kind kind;
    int nitems, ndims, nclusters;
    bool weighted, transpose;
    char method;
  };
  const Case cases[] = {
      {Kind::random, 600, 2, 7, false, false, 'a'},
      {Kind::random, 500, 16, 10, false, false, 'a'},
      {Kind::random, 400, 5, 80, false, false, 'a'},
      {Kind::random, 300, 22, 14, false, false, 'a'},  // a last vector of centroids that is full
      {Kind::random, 300, 64, 5, true, false, 'a'},
      {Kind::grid, 700, 3, 6, false, false, 'a'},
      {Kind::grid, 500, 4, 9, true, false, 'm'},
      {Kind::grid, 400, 2, 12, false, true, 'a'},
      {Kind::neartie, 600, 2, 5, false, false, 'a'},
      {Kind::neartie, 500, 3, 8, true, true, 'm'},
      {Kind::neartie, 400, 4, 4, false, false, 'm'},
      {Kind::scaled, 400, 6, 6, true, false, 'a'},
      {Kind::random, 300, 1, 4, true, false, 'a'},
      // In one dimension the triangle inequality is tight, so the margins are all that stand
      // between a bound and a wrong move.
      {Kind::neartie, 800, 1, 3, false, false, 'a'},
      {Kind::neartie, 800, 1, 6, true, false, 'a'},
      {Kind::neartie, 600, 1, 5, false, true, 'm'},
      {Kind::grid, 800, 1, 4, false, false, 'a'},
  };
  for (const Case& c : cases) {
    const Matrix rows = makedata(c.kind, c.nitems, c.ndims, generator);
    Matrix m = c.transpose ? rows.transposed() : Matrix(rows);
    std::vector<double> weight(c.ndims, 1.0);
    std::uniform_real_distribution<double> w(0.25, 4.0);
    if (c.weighted)
      for (double& x : weight)
        x = c.kind == Kind::scaled ? std::ldexp(w(generator), -200) : w(generator);
    const cluster::Items items{m.nrows, m.ncols, m.data(), m.mask(), weight.data(), c.transpose};
    ASSERT_TRUE(cluster::Bounds::applies(cluster::euclid, items));
    const bool unit = !c.weighted && !c.transpose;
    for (int nthreads : {1, 3}) {
      const std::string what =
          "case " + std::to_string(&c - cases) + ", threads " + std::to_string(nthreads);
      common::Team team(nthreads);
      cluster::CentroidTable table(items, c.nclusters, c.method);
      cluster::Bounds bounds(items, c.nclusters);
      std::optional<cluster::UnitKernel> kernel;
      if (unit) kernel.emplace(items, c.nclusters, team);
      ASSERT_TRUE(table && bounds && (!unit || *kernel));
      std::vector<int> work(c.nitems), counts(c.nclusters), nearest(c.nitems), movers(c.nitems),
          nmovers(cluster::ngrains(c.nitems));
      std::vector<double> best(c.nitems), scratch(c.nitems);
      std::vector<unsigned char> changed(c.nclusters);
      Matrix plain(c.transpose ? c.ndims : c.nclusters, c.transpose ? c.nclusters : c.ndims);
      int proving = 0;
      for (int pass = 0; pass < 2; pass++) {
        cluster::randomassign(c.nclusters, c.nitems, work.data());
        std::fill(counts.begin(), counts.end(), 0);
        for (int k : work) counts[k]++;
        std::fill(changed.begin(), changed.end(), 1);
        bounds.reset();
        for (int t = 0; t < 25; t++) {
          // On one thread the unit case gathers the next sums in its sweeps, as kcluster does.
          const bool gather = kernel && c.method != 'm' && nthreads == 1;
          table.compute(work.data(), counts.data(), kernel ? &*kernel : nullptr, changed.data(),
                        t > 0 && gather, team);
          // The centroids are those of the plain functions, bit for bit.
          if (c.method == 'm')
            cluster::getclustermedians(c.nclusters, m.nrows, m.ncols, m.data(), m.mask(),
                                       work.data(), plain.data(), plain.mask(), c.transpose,
                                       scratch.data());
          else
            cluster::getclustermeans(c.nclusters, m.nrows, m.ncols, m.data(), m.mask(),
                                     work.data(), plain.data(), plain.mask(), c.transpose);
          for (int r = 0; r < plain.nrows; r++)
            for (int k = 0; k < plain.ncols; k++)
              ASSERT_TRUE(same_bits(table.data()[r][k], plain.values[r][k]))
                  << what << ", sweep " << t << ", cell " << r << " " << k;
          bounds.update(table, counts.data());
          proving += bounds.proving();
          std::vector<int> shadow = work, shadowcounts = counts;
          const double want = shadowsweep(items, table, c.nclusters, shadow, shadowcounts);
          const std::vector<int> before = work;
          // Phase A lists its movers, as on several threads in kcluster, so that settle visits
          // only them in the sweeps where they are few.
          const cluster::Choices choices{nearest.data(), best.data(), movers.data(),
                                         nmovers.data()};
          double got;
          if (gather) {
            got = cluster::sweepgathering(items, *kernel, &bounds, c.nclusters, work.data(),
                                          counts.data(), choices, changed.data());
          } else {
            cluster::choose(items, cluster::euclid, table, kernel ? &*kernel : nullptr, &bounds,
                            c.nclusters, work.data(), choices, nullptr, nullptr, team);
            cluster::settle(c.nitems, c.nclusters, &bounds, work.data(), counts.data(), choices,
                            changed.data());
            got = cluster::sweeptotal(c.nitems, choices);
          }
          ASSERT_EQ(work, shadow) << what << ", pass " << pass << ", sweep " << t;
          ASSERT_TRUE(same_bits(got, want))
              << what << ", sweep " << t << ": " << got << " vs " << want;
          ASSERT_EQ(counts, shadowcounts) << what;
          // The clusters that the sweep reports changed are exactly those that gained or lost
          // a member: the others keep their centroids.
          std::vector<unsigned char> moved(c.nclusters, 0);
          for (int i = 0; i < c.nitems; i++)
            if (before[i] != work[i]) moved[before[i]] = moved[work[i]] = 1;
          ASSERT_EQ(changed, moved) << what << ", sweep " << t;
        }
      }
      EXPECT_GT(proving, 40) << what << ": the bounds must have been put to work";
    }
  }
}

// The sums that a sweep on one thread gathers give the means of getclustermeans, bit for bit,
// whichever clusters were likely to change: with the likely ones holding few items only theirs
// are added, a cluster that changes later first takes the sum of its members before the range
// at hand, and after too many such sums one pass catches up every cluster. The ranges are one
// block each, and each late cluster starts right after one of its own members, so that a
// prefix one item short shows.
TEST(KmeansSweep, GatheredSumsGiveTheMeansWhicheverClustersWereLikely) {
  std::mt19937 generator(31);
  const int nitems = 700, ndims = 5, nclusters = 6, range = cluster::kBlock;
  const Matrix m = makedata(Kind::random, nitems, ndims, generator);
  Matrix data(m);
  std::vector<double> weight(ndims, 1.0);
  const cluster::Items items{nitems, ndims, data.data(), data.mask(), weight.data(), 0};
  std::vector<int> work(nitems), counts(nclusters, 0);
  for (int& k : work) k = static_cast<int>(generator() % nclusters);
  for (int k : work) counts[k]++;
  Matrix plain(nclusters, ndims);
  cluster::getclustermeans(nclusters, nitems, ndims, data.data(), data.mask(), work.data(),
                           plain.data(), plain.mask(), 0);
  common::Team team(1);
  cluster::UnitKernel kernel(items, nclusters, team);
  ASSERT_TRUE(kernel);
  struct Case {
    std::vector<unsigned char> likely;
    std::vector<int> late;  // the clusters that change only later in the sweep, in turn
  };
  const Case cases[] = {
      {{1, 1, 1, 1, 1, 1}, {}},  // every cluster, as in a pass's first sweep
      {{0, 1, 0, 0, 0, 0}, {}},  // one likely cluster, which alone changes
      {{0, 1, 0, 0, 0, 0}, {4}},  // and one more that changes midway
      {{0, 0, 0, 0, 0, 0}, {0}},  // none likely; cluster 0 changes midway
      // Three late ones: the second finds the items gone over once, and catches up.
      {{0, 1, 0, 0, 0, 0}, {3, 0, 5}},
      {{1, 1, 1, 1, 0, 0}, {5}},  // most items likely: every item is added
  };
  for (const Case& c : cases) {
    // Each late cluster changes at the range that starts after one of its members.
    std::vector<int> starts;
    for (int j : c.late) {
      int start = starts.empty() ? nitems / 2 / range * range : starts.back() + range;
      while (work[start - 1] != j) start += range;
      starts.push_back(start);
    }
    std::vector<unsigned char> changed(c.likely);
    kernel.startsums(c.likely.data(), counts.data());
    for (int i0 = 0; i0 < nitems; i0 += range) {
      for (std::size_t k = 0; k < starts.size(); k++)
        if (i0 == starts[k]) changed[c.late[k]] = 1;
      kernel.addsums(work.data(), i0, std::min(nitems, i0 + range), changed.data());
    }
    Matrix means(nclusters, ndims);
    kernel.means(work.data(), counts.data(), changed.data(), means.data(), true, team);
    const std::string what = "case " + std::to_string(&c - cases);
    for (int j = 0; j < nclusters; j++)
      for (int d = 0; changed[j] && d < ndims; d++)
        ASSERT_TRUE(same_bits(means.values[j][d], plain.values[j][d]))
            << what << ", cluster " << j << ", dimension " << d;
  }
}

// settle from the movers that phase A lists equals settle walking every item: partitions over
// three jobs' items with small clusters (2 to 4 members) beside large ones and a few movers, so
// that the movers are sometimes just few enough and sometimes one too many for a small cluster
// to keep two members.
TEST(KmeansSweep, SettlingTheListedMoversEqualsTheWalkOverEveryItem) {
  std::mt19937 generator(12);
  const int nitems = 2 * cluster::kGrain + 100;
  int listed = 0;
  for (int trial = 0; trial < 400; trial++) {
    const int nclusters = 2 + static_cast<int>(generator() % 6);
    const int small = 2 + static_cast<int>(generator() % 3);  // the members of cluster 0
    std::vector<int> work(nitems), counts(nclusters, 0);
    for (int i = 0; i < nitems; i++)
      work[i] = i < small ? 0 : 1 + static_cast<int>(generator() % (nclusters - 1));
    std::shuffle(work.begin(), work.end(), generator);
    for (int k : work) counts[k]++;
    // Up to small + 1 movers, cluster 0's members first among them.
    std::vector<int> nearest = work;
    const int nmoving = static_cast<int>(generator() % (small + 2));
    for (int i = 0, moved = 0; i < nitems && moved < nmoving; i++)
      if (work[i] == 0 || generator() % 64 == 0) {
        nearest[i] = (work[i] + 1 + static_cast<int>(generator() % (nclusters - 1))) % nclusters;
        moved++;
      }
    std::vector<int> movers(nitems), nmovers(cluster::ngrains(nitems), 0);
    for (int i = 0; i < nitems; i++)
      if (nearest[i] != work[i])
        movers[static_cast<std::size_t>(i / cluster::kGrain) * cluster::kGrain +
               nmovers[i / cluster::kGrain]++] = i;
    listed += nmoving <= small - 2;
    std::vector<double> best(nitems, 1.0);
    std::vector<int> wantwork = work, wantcounts = counts, wantnearest = nearest;
    std::vector<unsigned char> wantchanged(nclusters), changed(nclusters);
    cluster::settle(nitems, nclusters, nullptr, wantwork.data(), wantcounts.data(),
                    cluster::Choices{wantnearest.data(), best.data()}, wantchanged.data());
    cluster::settle(nitems, nclusters, nullptr, work.data(), counts.data(),
                    cluster::Choices{nearest.data(), best.data(), movers.data(), nmovers.data()},
                    changed.data());
    const std::string what = "trial " + std::to_string(trial);
    ASSERT_EQ(work, wantwork) << what;
    ASSERT_EQ(counts, wantcounts) << what;
    ASSERT_EQ(nearest, wantnearest) << what;
    ASSERT_EQ(changed, wantchanged) << what;
  }
  EXPECT_GT(listed, 50);
}

// On three rows, and on rows over several blocks tested on a team, where the value that fails
// sits in the last block.
TEST(KmeansSweep, BoundsServeOnlyEuclidWithEveryValueFiniteAndPresentAndPositiveWeights) {
  common::Team team(3);
  for (const int nrows : {3, 3 * static_cast<int>(cluster::kTestRows) + 5}) {
    std::vector<double> v(2 * static_cast<std::size_t>(nrows));
    for (std::size_t k = 0; k < v.size(); k++) v[k] = static_cast<double>(k % 7);
    Matrix m(nrows, 2, v);
    std::vector<double> weight = {1.0, 0.5};
    common::Team* const on = nrows > 3 ? &team : nullptr;
    const cluster::Items items{nrows, 2, m.data(), m.mask(), weight.data(), 0};
    EXPECT_TRUE(cluster::Bounds::applies(cluster::euclid, items, on));
    EXPECT_FALSE(cluster::Bounds::applies(cluster::cityblock, items, on));
    struct Change {
      double value, w;
      int present;
    };
    const Change changes[] = {{NAN, 1, 1}, {INFINITY, 1, 1}, {std::ldexp(1.0, 300), 1, 1},
                              {1, 0.0, 1}, {1, -1.0, 1},     {1, std::ldexp(1.0, -300), 1},
                              {1, NAN, 1}, {1, 1, 0}};
    for (const Change& c : changes) {
      Matrix changed(m);
      changed.values[nrows - 2][1] = c.value;
      changed.present[nrows - 1][0] = c.present;
      std::vector<double> w = {1.0, c.w};
      const cluster::Items other{nrows, 2, changed.data(), changed.mask(), w.data(), 0};
      EXPECT_FALSE(cluster::Bounds::applies(cluster::euclid, other, on))
          << nrows << " rows: " << c.value << " " << c.w << " " << c.present;
    }
  }
}

struct Outcome {
  std::vector<int> ids;
  double error = -7.0;
  int nfound = -7;
};

Outcome call(Matrix& m, const std::vector<double>& weight, int transpose, int nclusters, int npass,
             char method, char metric, int seed) {
  const int nitems = transpose ? m.ncols : m.nrows;
  Outcome r{std::vector<int>(nitems, 0)};
  for (int i = 0; i < nitems; i++) r.ids[i] = i % nclusters;
  set_seed(seed);
  kcluster(nclusters, m.nrows, m.ncols, m.data(), m.mask(), weight.data(), transpose, npass, method,
           metric, r.ids.data(), &r.error, &r.nfound);
  return r;
}

// Large enough that eight threads start (see kValuesPerThread); ties from small integers, NaN, holes
// and weights in turn.
TEST(KmeansSweep, OutputsAreTheSameBitsAtEveryThreadCount) {
  constexpr int kItems = 4096, kDims = 8;
  static_assert(static_cast<std::size_t>(kItems) * kDims >= 8 * cluster::kValuesPerThread);
  std::mt19937 generator(5);
  std::uniform_int_distribution<int> value(0, 5), coin(0, 19);
  struct Case {
    bool holes, nan, weighted;
    int transpose;
    char method, metric;
    int npass;
  };
  const Case cases[] = {
      {false, false, false, 0, 'a', 'e', 3}, {false, false, true, 0, 'a', 'e', 2},
      {true, true, false, 0, 'a', 'e', 2},   {false, true, false, 0, 'm', 'e', 1},
      {true, false, true, 0, 'm', 'b', 1},   {true, true, true, 0, 'a', 'c', 1},
      {false, false, false, 1, 'a', 'e', 0}, {true, false, false, 0, 'a', 's', 1},
  };
  for (const Case& c : cases) {
    std::vector<double> v(static_cast<std::size_t>(kItems) * kDims);
    std::vector<int> mk(v.size(), 1);
    for (double& x : v) x = value(generator);
    if (c.holes)
      for (int& x : mk) x = coin(generator) != 0;
    if (c.nan) v[coin(generator)] = NAN;
    Matrix rows(kItems, kDims, v, mk);
    Matrix m = c.transpose ? rows.transposed() : Matrix(rows);
    std::vector<double> weight(kDims, 1.0);
    if (c.weighted)
      for (double& x : weight) x = 0.5 + coin(generator) % 4;
    const std::string what =
        std::string("case ") + c.method + c.metric + " " + std::to_string(&c - cases);
    Outcome first;
    {
      Threads one(1);
      first = call(m, weight, c.transpose, 6, c.npass, c.method, c.metric, 11);
    }
    ASSERT_GE(first.nfound, 1) << what;
    for (int nthreads : {2, 3, 8}) {
      Threads n(nthreads);
      const Outcome r = call(m, weight, c.transpose, 6, c.npass, c.method, c.metric, 11);
      EXPECT_EQ(r.ids, first.ids) << what << " at " << nthreads;
      EXPECT_TRUE(same_bits(r.error, first.error)) << what << " at " << nthreads;
      EXPECT_EQ(r.nfound, first.nfound) << what << " at " << nthreads;
    }
  }
}

TEST(KmeansSweep, ExhaustedMemoryOnFourThreadsGivesNfoundMinusOneAndLeavesNothing) {
  constexpr int kItems = 2048, kDims = 8;
  static_assert(static_cast<std::size_t>(kItems) * kDims >= 4 * cluster::kValuesPerThread);
  std::mt19937 generator(9);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<double> v(static_cast<std::size_t>(kItems) * kDims);
  for (double& x : v) x = uniform(generator);
  Matrix m(kItems, kDims, v);
  const std::vector<double> unit(kDims, 1.0), weight(kDims, 2.0);
  Threads four(4);
  for (char method : {'a', 'm'})
    for (const std::vector<double>* w : {&unit, &weight}) {
      Outcome r;
      const long made = testing_support::sweep_allocations(
          [&] { r = call(m, *w, 0, 4, 2, method, 'e', 3); },
          [&](long k) { EXPECT_EQ(r.nfound, -1) << method << " allocation " << k; });
      EXPECT_GT(made, 0);
    }
}

}  // namespace
