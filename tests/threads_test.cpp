// Every function that runs on the team of threads gives the same bits at 1, 2, 3 and 8 threads,
// on inputs big enough that the threads really start: values on a coarse grid (exact ties), NaN,
// holes in the mask and weights other than one, and the same values with a full mask and unit
// weights for the fast loops; items as rows and as columns; svd on a random and a rank-deficient
// matrix. Exhausted memory on any thread of a
// call that uses four gives the call's failure signal and leaks nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fronts.h"
#include "hierarchy.h"
#include "testing.h"

namespace {

using testing_support::Matrix;
using testing_support::Setting;

// Every output value of a call, doubles as their bits.
struct Output {
  std::vector<std::uint64_t> bits;
  void add(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    bits.push_back(b);
  }
  void add(std::int64_t x) { bits.push_back(static_cast<std::uint64_t>(x)); }
};

// nitems items of ndims dimensions with values 0 .. 5 (many exact ties); every eighth item (0, 8,
// ...) has about 10% NaN, so that odd items are free of it; with holes about 10% of the mask is 0.
// As rows (transpose 0) or as columns.
Matrix gridded(int nitems, int ndims, bool holes, int transpose, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> value(0, 5), percent(0, 99);
  Matrix m(nitems, ndims);
  for (int i = 0; i < nitems; i++)
    for (int d = 0; d < ndims; d++) {
      m.values[i][d] = i % 8 == 0 && percent(generator) < 10 ? NAN : value(generator);
      m.present[i][d] = holes && percent(generator) < 10 ? 0 : 1;
    }
  m.rebind();
  return transpose ? m.transposed() : m;
}

// Weights 0.5, 1 and 2 in turn, or all 1.
std::vector<double> weights(int ndims, bool unit) {
  std::vector<double> w(ndims, 1.0);
  if (!unit)
    for (int d = 0; d < ndims; d++) w[d] = d % 3 == 0 ? 0.5 : d % 3 == 1 ? 1.0 : 2.0;
  return w;
}

// The data of one configuration: items as rows or columns, with holes and weights or without.
struct Data {
  int nitems, ndims, transpose;
  Matrix m;
  std::vector<double> weight;
  Data(int nitems, int ndims, bool holes, int transpose, unsigned seed = 1)
      : nitems(nitems),
        ndims(ndims),
        transpose(transpose),
        m(gridded(nitems, ndims, holes, transpose, seed)),
        weight(weights(ndims, !holes)) {}
  std::string name() const {
    return std::string(transpose ? "columns" : "rows") + (weight[0] == 1.0 ? ", full" : ", holes");
  }
};

void addmatrix(Output& out, double** matrix, int nitems) {
  ASSERT_NE(matrix, nullptr);
  for (int i = 1; i < nitems; i++)
    for (int j = 0; j < i; j++) out.add(matrix[i][j]);
  testing_support::free_distance_matrix(matrix, nitems);
}

void addtree(Output& out, TreeNode* tree, int nitems) {
  ASSERT_NE(tree, nullptr);
  for (int k = 0; k < nitems - 1; k++) {
    out.add(std::int64_t{tree[k].left});
    out.add(std::int64_t{tree[k].right});
    out.add(tree[k].distance);
  }
  cluster::release(tree);
}

struct Case {
  std::string name;
  std::function<Output()> run;
};

// Sizes at which every threaded loop starts 8 threads (ThreadSanitizer's build starts them for
// much less work, and its runs stay short on small inputs). 640 items of 12 dimensions: 2.4
// million terms of distances. treecluster's join loop shares a join among up to one thread per
// 256 active rows, and only from 1024 of them: kTreeItems starts on 8 threads and runs its first
// 1024 joins on several.
#ifdef __SANITIZE_THREAD__
constexpr int kItems = 96, kMedoidItems = 400, kSomItems = 200, kCandidates = 600, kPairs = 100,
              kSweepItems = 60, kTreeItems = 96;
#else
constexpr int kItems = 640, kMedoidItems = 2600, kSomItems = 2000, kCandidates = 2000, kPairs = 500,
              kSweepItems = 300, kTreeItems = 2048;
#endif
constexpr int kDims = 12;

std::vector<Data> configurations() {
  std::vector<Data> all;
  for (int transpose : {0, 1})
    for (bool holes : {true, false}) all.emplace_back(kItems, kDims, holes, transpose);
  return all;
}

std::vector<Case> distancecases(std::vector<Data>& data) {
  std::vector<Case> cases;
  for (Data& d : data) {
    const int nrows = d.m.nrows, ncols = d.m.ncols;
    const bool holes = d.weight[0] != 1.0;
    // With a full mask 'k' has no fast loop: its general loop runs in the holes configuration.
    for (char metric : {'e', 'b', 'c', 'a', 'u', 'x', 's', 'k'}) {
      if (metric == 'k' && !holes) continue;
      cases.push_back({"distancematrix " + std::string(1, metric) + ", " + d.name(),
                       [&d, nrows, ncols, metric] {
                         Output out;
                         addmatrix(out,
                                   distancematrix(nrows, ncols, d.m.data(), d.m.mask(),
                                                  d.weight.data(), metric, d.transpose),
                                   d.nitems);
                         return out;
                       }});
    }
    for (char method : {'s', 'm', 'a', 'c'})
      for (char metric : {'e', 'b'}) {
        if (metric == 'b' && method != 's' && method != 'c') continue;
        cases.push_back({"treecluster " + std::string{method, ' ', metric} + ", " + d.name(),
                         [&d, nrows, ncols, method, metric] {
                           Output out;
                           addtree(
                               out,
                               treecluster(nrows, ncols, d.m.data(), d.m.mask(), d.weight.data(),
                                           d.transpose, metric, method, nullptr),
                               d.nitems);
                           return out;
                         }});
      }
    for (char metric : {'e', 'c'})
      cases.push_back({"calculate_weights " + std::string(1, metric) + ", " + d.name(),
                       [&d, nrows, ncols, metric] {
                         Output out;
                         const double cutoff = metric == 'e' ? 6.0 : 0.8;
                         double* w =
                             calculate_weights(nrows, ncols, d.m.data(), d.m.mask(),
                                               d.weight.data(), d.transpose, metric, cutoff, 1.5);
                         EXPECT_NE(w, nullptr);
                         for (int i = 0; w && i < d.nitems; i++) out.add(w[i]);
                         cluster::release(w);
                         return out;
                       }});
    // kPairs x kPairs pairs, items named more than once; the second lists name only odd items,
    // whose distances are numbers, so that the average is one.
    for (char rule : {'s', 'x', 'v'})
      cases.push_back(
          {"clusterdistance " + std::string(1, rule) + ", " + d.name(), [&d, nrows, ncols, rule] {
             std::vector<int> first(kPairs), second(kPairs);
             for (int k = 0; k < kPairs; k++) {
               first[k] = (7 * k) % d.nitems;
               second[k] = (13 * k + 5) % (d.nitems / 2);
             }
             std::vector<int> odd1(first), odd2(second);
             for (int& item : odd1) item |= 1;
             for (int& item : odd2) item |= 1;
             Output out;
             for (char metric : {'e', 'c'}) {
               out.add(clusterdistance(nrows, ncols, d.m.data(), d.m.mask(), d.weight.data(),
                                       kPairs, kPairs, first.data(), second.data(), metric, rule,
                                       d.transpose));
               out.add(clusterdistance(nrows, ncols, d.m.data(), d.m.mask(), d.weight.data(),
                                       kPairs, kPairs, odd1.data(), odd2.data(), metric, rule,
                                       d.transpose));
             }
             return out;
           }});
  }
  return cases;
}

// treecluster 'm', 'a' and 'c' on inputs whose join loops run on several threads for their
// first joins and on one for the rest: from the data of the configurations (the unit loops across
// centroids in the full one, the measure in the one with holes), and on a supplied matrix (the
// join loop overwrites it, so every run gets a fresh copy) of distances on a grid of eight values,
// so that many joins tie, with NaN, infinities and zeros of both signs among them; there 'c' takes
// its later distances from the data.
std::vector<Case> treecases(std::vector<Data>& data) {
  static const hierarchy::Triangle triangle = [] {
    std::mt19937 generator(9);
    std::uniform_int_distribution<int> value(0, 7), percent(0, 99);
    hierarchy::Triangle t(kTreeItems);
    for (int i = 1; i < kTreeItems; i++)
      for (int j = 0; j < i; j++) {
        const int r = percent(generator);
        t.entries[i][j] = r < 2 ? NAN : r < 3 ? INFINITY : r < 5 ? -0.0 : value(generator);
      }
    return t;
  }();
  std::vector<Case> cases;
  for (Data& d : data) {
    const bool holes = d.weight[0] != 1.0;
    for (char method : {'m', 'a', 'c'}) {
      const auto run = [&d, method](char metric, double** supplied) {
        Output out;
        addtree(out,
                treecluster(d.m.nrows, d.m.ncols, d.m.data(), d.m.mask(), d.weight.data(),
                            d.transpose, metric, method, supplied),
                d.nitems);
        return out;
      };
      // 'b' has a loop of its own only for 'c' in the full configuration; 'm' and 'a' read no
      // data from a supplied matrix, so one configuration serves them.
      for (char metric : {'e', 'b'})
        if (metric == 'e' || (method == 'c' && !holes))
          cases.push_back({"treecluster " + std::string{method, ' ', metric} + ", " + d.name(),
                           [run, metric] { return run(metric, nullptr); }});
      if (method == 'c' || holes)
        cases.push_back({"treecluster " + std::string(1, method) + " on a supplied matrix, " +
                             d.name(),
                         [run] {
                           hierarchy::Triangle t(triangle);
                           return run('e', t.get());
                         }});
    }
  }
  return cases;
}

// A distance matrix of kMedoidItems items with many exact ties (four dimensions of values 0 .. 5)
// and a few NaN, infinite and negative distances, for kmedoids and getclustermedoids.
hierarchy::Triangle& medoidmatrix() {
  static hierarchy::Triangle* triangle = [] {
    constexpr int n = kMedoidItems;
    Data d(n, 4, false, 0, 7);
    for (int i = 0; i < n; i++)
      for (int k = 0; k < 4; k++)
        if (std::isnan(d.m.values[i][k])) d.m.values[i][k] = 2;
    double** matrix = distancematrix(n, 4, d.m.data(), d.m.mask(), d.weight.data(), 'e', 0);
    auto* t = new hierarchy::Triangle(n, matrix);
    testing_support::free_distance_matrix(matrix, n);
    for (int i = 100; i < n; i += n / 7) t->entries[i][i / 3] = NAN;
    for (int i = 150; i < n; i += n / 5) t->entries[i][i / 2] = INFINITY;
    for (int i = 120; i < n; i += n / 9) t->entries[i][i / 4] = -3;
    return t;
  }();
  return *triangle;
}

std::vector<Case> medoidcases() {
  std::vector<Case> cases;
  // Three large clusters (the sums), and 256 small ones (the nearest medoids).
  for (int nclusters : {3, 256})
    for (int npass : {0, 3})
      cases.push_back(
          {"kmedoids " + std::to_string(nclusters) + " clusters, npass " + std::to_string(npass),
           [nclusters, npass] {
             hierarchy::Triangle& t = medoidmatrix();
             std::vector<int> ids(t.nitems);
             for (int i = 0; i < t.nitems; i++) ids[i] = (i * 31) % nclusters;
             double error = 0;
             int nfound = 0;
             set_seed(11);
             kmedoids(nclusters, t.nitems, t.rows.data(), npass, ids.data(), &error, &nfound);
             EXPECT_GE(nfound, 1);
             Output out;
             for (int id : ids) out.add(std::int64_t{id});
             out.add(error);
             out.add(std::int64_t{nfound});
             return out;
           }});
  cases.push_back({"getclustermedoids", [] {
                     hierarchy::Triangle& t = medoidmatrix();
                     std::vector<int> ids(t.nitems), medoids(4, -1);
                     for (int i = 0; i < t.nitems; i++) ids[i] = i % 7 == 0 ? 3 : (i / 5) % 3;
                     std::vector<double> costs(4);
                     getclustermedoids(4, t.nitems, t.rows.data(), ids.data(), medoids.data(),
                                       costs.data());
                     Output out;
                     for (int j = 0; j < 4; j++) {
                       out.add(std::int64_t{medoids[j]});
                       out.add(costs[j]);
                     }
                     return out;
                   }});
  return cases;
}

// Items against a 10 x 10 map of 12 dimensions (2000: 2.4 million terms in the assignment).
std::vector<Case> somcases(std::vector<Data>& data) {
  std::vector<Case> cases;
  for (Data& d : data)
    for (char metric : {'e', 'c'})
      cases.push_back({"somcluster " + std::string(1, metric) + ", " + d.name(), [&d, metric] {
                         std::vector<int> pos(2 * d.nitems, -1);
                         set_seed(3);
                         somcluster(d.m.nrows, d.m.ncols, d.m.data(), d.m.mask(), d.weight.data(),
                                    d.transpose, 10, 10, 0.05, 40, metric, nullptr,
                                    reinterpret_cast<int(*)[2]>(pos.data()));
                         Output out;
                         for (int p : pos) out.add(std::int64_t{p});
                         return out;
                       }});
  return cases;
}

// Candidates of three objectives on a grid of ten values (equal vectors, ties in some
// objectives) with a few NaN.
Case frontcase() {
  return {"frontrank indsort and fsort", [] {
            constexpr int n = kCandidates, m = 3;
            std::mt19937 generator(5);
            std::uniform_int_distribution<int> value(0, 9), percent(0, 99);
            std::vector<double> objectives(n * m);
            for (double& x : objectives) x = percent(generator) == 0 ? NAN : value(generator);
            std::vector<double> values(frontrank::valuecount(n, m)), fronts(n * n), sizes(n);
            std::vector<int> count(n);
            std::vector<std::uint64_t> dominated(n * frontrank::words(n));
            frontrank::indsort(n, m, objectives.data(), values.data(), count.data(),
                               dominated.data());
            Output out;
            for (int c : count) out.add(std::int64_t{c});
            for (std::uint64_t w : dominated) out.bits.push_back(w);
            frontrank::fsort(n, count.data(), dominated.data(), fronts.data(), sizes.data());
            for (double x : fronts) out.add(x);
            for (double x : sizes) out.add(x);
            return out;
          }};
}

// svd of a random matrix and of a rank-deficient one (its sweeps cancel values too), both big
// enough for eight threads in every step: U, w, V and ierr.
Case svdcase(bool deficient) {
  return {deficient ? "svd, rank-deficient" : "svd", [deficient] {
            constexpr int m = 370, n = 360;
            std::mt19937 generator(7);
            std::uniform_real_distribution<double> value(-1.0, 1.0);
            Matrix u(m, n), v(n, n);
            for (int i = 0; i < m; i++)
              for (int j = 0; j < n; j++)
                u.values[i][j] = deficient ? (i % 7 + 1) * (j % 3 == 0 ? 1.0 : -0.5) + (j % 2) * (i % 5)
                                           : value(generator);
            std::vector<double> w(n);
            int ierr = 99;
            svd(m, n, u.data(), w.data(), v.data(), &ierr);
            Output out;
            out.add(std::int64_t{ierr});
            for (double x : w) out.add(x);
            for (const auto& row : u.values)
              for (double x : row) out.add(x);
            for (const auto& row : v.values)
              for (double x : row) out.add(x);
            return out;
          }};
}

void expect_same_at_every_thread_count(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Output one;
    {
      Setting threads("CLUSTER_NUM_THREADS", "1");
      one = c.run();
    }
    ASSERT_FALSE(one.bits.empty()) << c.name;
    for (const char* count : {"2", "3", "8"}) {
      Setting threads("CLUSTER_NUM_THREADS", count);
      const Output many = c.run();
      ASSERT_EQ(many.bits.size(), one.bits.size()) << c.name << " on " << count << " threads";
      std::size_t differ = 0;
      while (differ < one.bits.size() && many.bits[differ] == one.bits[differ]) differ++;
      EXPECT_EQ(differ, one.bits.size())
          << c.name << " on " << count << " threads: output value " << differ << " differs";
    }
  }
}

TEST(Threads, DistancesTreesWeightsAndClusterDistancesGiveTheSameBits) {
  std::vector<Data> data = configurations();
  expect_same_at_every_thread_count(distancecases(data));
}

// Single linkage from data whose distances are also infinite (an infinite value in one
// dimension) or NaN (infinities of both signs in one dimension), besides the ties and the NaN of
// the grid: the packed loops where the mask is full, the measure where it has holes.
std::vector<Case> singlelinkagecases(std::vector<Data>& data) {
  std::vector<Case> cases;
  for (Data& d : data) {
    for (int i = 3; i < d.nitems; i += 13) {
      const double value = i % 2 ? INFINITY : -INFINITY;
      double& x = d.transpose ? d.m.values[i % d.ndims][i] : d.m.values[i][i % d.ndims];
      x = value;
    }
    for (char metric : {'e', 'b', 'c'})
      cases.push_back({"treecluster s " + std::string(1, metric) + ", infinities, " + d.name(),
                       [&d, metric] {
                         Output out;
                         addtree(out,
                                 treecluster(d.m.nrows, d.m.ncols, d.m.data(), d.m.mask(),
                                             d.weight.data(), d.transpose, metric, 's', nullptr),
                                 d.nitems);
                         return out;
                       }});
  }
  return cases;
}

TEST(Threads, SingleLinkageWithInfiniteDistancesGivesTheSameBits) {
  std::vector<Data> data = configurations();
  expect_same_at_every_thread_count(singlelinkagecases(data));
}

TEST(Threads, TreesGiveTheSameBits) {
  std::vector<Data> data;
  data.emplace_back(kTreeItems, kDims, true, 0, 4);
  data.emplace_back(kTreeItems, kDims, false, 1, 4);
  expect_same_at_every_thread_count(treecases(data));
}

TEST(Threads, MedoidsGiveTheSameBits) { expect_same_at_every_thread_count(medoidcases()); }

TEST(Threads, SomAssignmentGivesTheSameBits) {
  std::vector<Data> data;
  for (int transpose : {0, 1})
    for (bool holes : {true, false}) data.emplace_back(kSomItems, kDims, holes, transpose, 2);
  expect_same_at_every_thread_count(somcases(data));
}

TEST(Threads, FrontsGiveTheSameBits) { expect_same_at_every_thread_count({frontcase()}); }

TEST(Threads, SvdGivesTheSameBits) {
  expect_same_at_every_thread_count({svdcase(false), svdcase(true)});
}

// Calls big enough for four threads, each allocation failed in turn (sweep_allocations also runs
// them on four threads): the failure signal, nothing leaked, and clusterdistance, which has no
// signal for it, gives its result without the block of distances.
TEST(Threads, ExhaustedMemoryOnAnyThreadGivesTheFailureSignal) {
  Data holes(kSweepItems, 24, true, 1), full(kSweepItems, 24, false, 0);
  std::vector<int> many(4 * kSweepItems / 3);
  for (std::size_t k = 0; k < many.size(); k++) many[k] = (k * 7) % kSweepItems;
  const int nmany = static_cast<int>(many.size());
  for (Data* d : {&holes, &full}) {
    SCOPED_TRACE(d->name());
    const int nrows = d->m.nrows, ncols = d->m.ncols;
    double* w = nullptr;
    testing_support::sweep_allocations(
        [&] {
          w = calculate_weights(nrows, ncols, d->m.data(), d->m.mask(), d->weight.data(),
                                d->transpose, 'e', 6.0, 1.0);
          cluster::release(w);
        },
        [&](long k) { EXPECT_EQ(w, nullptr) << "allocation " << k; });
    for (char method : {'s', 'a', 'c'}) {
      TreeNode* tree = nullptr;
      testing_support::sweep_allocations(
          [&] {
            tree = treecluster(nrows, ncols, d->m.data(), d->m.mask(), d->weight.data(),
                               d->transpose, 'e', method, nullptr);
            cluster::release(tree);
          },
          [&](long k) { EXPECT_EQ(tree, nullptr) << method << ", allocation " << k; });
    }
    const double expected =
        clusterdistance(nrows, ncols, d->m.data(), d->m.mask(), d->weight.data(), nmany, nmany,
                        many.data(), many.data(), 'e', 'v', d->transpose);
    double between = 0;
    testing_support::sweep_allocations(
        [&] {
          between = clusterdistance(nrows, ncols, d->m.data(), d->m.mask(), d->weight.data(), nmany,
                                    nmany, many.data(), many.data(), 'e', 'v', d->transpose);
        },
        [&](long k) {
          EXPECT_TRUE(testing_support::same_bits(between, expected)) << "allocation " << k;
        });
    std::vector<int> pos(2 * kSweepItems);
    testing_support::sweep_allocations(
        [&] {
          pos.assign(2 * kSweepItems, -5);
          somcluster(nrows, ncols, d->m.data(), d->m.mask(), d->weight.data(), d->transpose, 20, 20,
                     0.05, 5, 'e', nullptr, reinterpret_cast<int(*)[2]>(pos.data()));
        },
        [&](long k) {
          EXPECT_EQ(pos, std::vector<int>(2 * kSweepItems, -5)) << "allocation " << k;
        });
  }
  hierarchy::Triangle& t = medoidmatrix();
  std::vector<int> ids;
  const std::vector<int> start(t.nitems, 0);
  double error = 0;
  int nfound = 0;
  testing_support::sweep_allocations(
      [&] {
        ids = start;
        error = -7;
        set_seed(4);
        kmedoids(kMedoidItems / 8, t.nitems, t.rows.data(), 2, ids.data(), &error, &nfound);
      },
      [&](long k) {
        EXPECT_TRUE(nfound == -1 && ids == start && error == -7) << "allocation " << k;
      });
}

}  // namespace
