// treecluster with the pairwise methods 'm', 'a' and 'c', and its dispatch. The plain algorithm, a
// scan of the whole triangle for every join, is kept here as the reference that the library's
// cached row minima must match tree for tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "hierarchy.h"

namespace {

using hierarchy::build;
using hierarchy::expect_well_formed;
using hierarchy::Tree;
using hierarchy::Triangle;
using testing_support::Matrix;

// ---- the plain algorithm ---------------------------------------------------------------------

// The smallest entry of rows 1 .. n-1, first in row-major order; only a strictly smaller entry
// replaces the current one.
double plain_find_closest_pair(int n, double** d, int* ip, int* jp) {
  double best = d[1][0];
  *ip = 1;
  *jp = 0;
  for (int i = 1; i < n; i++)
    for (int j = 0; j < i; j++)
      if (best > d[i][j]) {
        best = d[i][j];
        *ip = i;
        *jp = j;
      }
  return best;
}

// The join loop exactly as documented, one triangle scan per join. For 'c' the items are those of
// m (with transpose, metric and weight); d is the working matrix and is overwritten.
std::vector<TreeNode> plain_treecluster(Triangle& t, char method, Matrix* m = nullptr,
                                        int transpose = 0, char metric = 'e',
                                        std::vector<double> weight = {}) {
  const int nitems = t.nitems;
  double** d = t.get();
  auto D = [d](int p, int q) -> double& { return p > q ? d[p][q] : d[q][p]; };
  std::vector<int> clusterid(nitems), size(nitems, 1);
  std::iota(clusterid.begin(), clusterid.end(), 0);

  int ndims = 0;
  std::vector<std::vector<double>> values;
  std::vector<std::vector<int>> counts;
  std::vector<double*> vrows;
  std::vector<int*> crows;
  if (method == 'c') {
    ndims = transpose ? m->nrows : m->ncols;
    if (weight.empty()) weight.assign(ndims, 1.0);
    values.assign(nitems, std::vector<double>(ndims, 0.0));
    counts.assign(nitems, std::vector<int>(ndims, 0));
    for (int i = 0; i < nitems; i++)
      for (int k = 0; k < ndims; k++) {
        counts[i][k] = transpose ? m->present[k][i] : m->present[i][k];
        values[i][k] = transpose ? m->values[k][i] : m->values[i][k];
      }
    for (int i = 0; i < nitems; i++) {
      vrows.push_back(values[i].data());
      crows.push_back(counts[i].data());
    }
  }
  const cluster::DistanceMeasure measure = cluster::setmetric(metric);

  std::vector<TreeNode> tree(nitems - 1);
  for (int n = nitems, k = 0; n > 1; n--, k++) {
    int is, js;
    const double best = plain_find_closest_pair(n, d, &is, &js);
    if (method == 'c')
      tree[k] = {clusterid[js], clusterid[is], best};
    else
      tree[k] = {clusterid[is], clusterid[js], best};

    if (method == 'm' || method == 'a') {
      for (int p = 0; p < n; p++) {
        if (p == is || p == js) continue;
        const double dis = D(is, p), djs = D(js, p);
        if (method == 'm')
          D(js, p) = dis > djs ? dis : djs;
        else
          D(js, p) = (size[is] * dis + size[js] * djs) / (size[is] + size[js]);
      }
      size[js] = size[is] + size[js];
    } else {
      for (int k2 = 0; k2 < ndims; k2++) {
        const int c1 = crows[js][k2], c2 = crows[is][k2];
        double sum = 0;
        if (c1) sum += c1 * vrows[js][k2];
        if (c2) sum += c2 * vrows[is][k2];
        crows[js][k2] = c1 + c2;
        vrows[js][k2] = crows[js][k2] ? sum / crows[js][k2] : 0;
      }
    }
    if (is != n - 1) {
      for (int p = 0; p < n - 1; p++)
        if (p != is) D(is, p) = D(n - 1, p);
      clusterid[is] = clusterid[n - 1];
      size[is] = size[n - 1];
      if (method == 'c') {
        std::swap(vrows[is], vrows[n - 1]);
        std::swap(crows[is], crows[n - 1]);
      }
    }
    clusterid[js] = -(k + 1);
    if (method == 'c')
      for (int p = 0; p < n - 1; p++)
        if (p != js)
          D(js, p) = measure(ndims, vrows.data(), vrows.data(), crows.data(), crows.data(),
                             weight.data(), js, p, 0);
  }
  return tree;
}

// ---- worked examples -------------------------------------------------------------------------

struct ExpectedTree {
  char method;
  std::vector<TreeNode> nodes;
};

const ExpectedTree five_item_trees[] = {
    {'m', {{1, 0, 1.0}, {3, 4, 1.5}, {2, -1, 3.0}, {-2, -3, 8.5}}},
    {'a', {{1, 0, 1.0}, {3, 4, 1.5}, {2, -1, 2.5}, {-2, -3, 77.0 / 12}}},
    {'c', {{0, 1, 1.0}, {4, 3, 1.5}, {-1, 2, 2.5}, {-3, -2, 77.0 / 12}}},
};

TEST(TreeclusterTest, FiveItemsUnderEachPairwiseMethod) {
  for (const ExpectedTree& expected : five_item_trees) {
    SCOPED_TRACE(expected.method);
    Matrix m = hierarchy::five_items();
    Tree tree = build(m, 0, 'b', expected.method);
    ASSERT_NE(tree, nullptr);
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(tree.get()[k].left, expected.nodes[k].left) << "node " << k;
      EXPECT_EQ(tree.get()[k].right, expected.nodes[k].right) << "node " << k;
      EXPECT_DOUBLE_EQ(tree.get()[k].distance, expected.nodes[k].distance) << "node " << k;
    }
  }
}

TEST(TreeclusterTest, TwoItemsGiveOneNode) {
  Matrix m(2, 2, {0, 0, 1, 3});
  const struct {
    char method;
    int left, right;
  } cases[] = {{'m', 1, 0}, {'a', 1, 0}, {'c', 0, 1}, {'s', 0, 1}};
  for (const auto& c : cases) {
    Tree tree = build(m, 0, 'e', c.method);
    ASSERT_NE(tree, nullptr) << c.method;
    EXPECT_EQ(tree.get()[0].left, c.left) << c.method;
    EXPECT_EQ(tree.get()[0].right, c.right) << c.method;
    EXPECT_EQ(tree.get()[0].distance, 5.0) << c.method;
  }
}

TEST(TreeclusterTest, FewerThanTwoItemsOrUnknownMethodGiveNullAndLeaveNothing) {
  Matrix one(1, 3, {1, 2, 3});
  Matrix wide(3, 1, {1, 2, 3});  // one column: with transpose a single item
  const long live = cluster::allochook().live;
  for (char method : {'s', 'm', 'a', 'c'}) {
    EXPECT_EQ(build(one, 0, 'e', method), nullptr);
    EXPECT_EQ(build(wide, 1, 'e', method), nullptr);
  }
  Matrix m = hierarchy::five_items();
  EXPECT_EQ(build(m, 0, 'e', 'x'), nullptr);
  EXPECT_EQ(build(m, 0, 'e', 'S'), nullptr);
  EXPECT_EQ(cluster::allochook().live, live);
}

TEST(TreeclusterTest, EqualDistancesJoinLowestRowThenLowestColumn) {
  // Entries (2, 1), (3, 0) and (3, 2) are the equal smallest: row 2 comes first.
  Triangle t(4);
  t.at(1, 0) = 5;
  t.at(2, 0) = 4;
  t.at(2, 1) = 1;
  t.at(3, 0) = 1;
  t.at(3, 1) = 6;
  t.at(3, 2) = 1;
  Matrix m(4, 1);
  Tree tree = build(m, 0, 'e', 'm', t.get());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree.get()[0].left, 2);
  EXPECT_EQ(tree.get()[0].right, 1);

  Triangle flat(6);
  for (int i = 1; i < 6; i++)
    for (int j = 0; j < i; j++) flat.at(i, j) = 2;
  Matrix six(6, 1);
  Tree first = build(six, 0, 'e', 'a', flat.get());
  EXPECT_EQ(first.get()[0].left, 1);
  EXPECT_EQ(first.get()[0].right, 0);
}

TEST(TreeclusterTest, SuppliedMatrixIsOverwrittenButNotReleased) {
  Matrix m = hierarchy::five_items();
  double** built = distancematrix(5, 1, m.data(), m.mask(), std::vector<double>{1}.data(), 'b', 0);
  Triangle original(5, built);
  testing_support::free_distance_matrix(built, 5);
  for (char method : {'m', 'a', 'c'}) {
    Triangle t(original);
    const long live = cluster::allochook().live;
    Tree tree = build(m, 0, 'b', method, t.get());
    tree.reset();
    EXPECT_EQ(cluster::allochook().live, live);
    EXPECT_NE(t.entries, original.entries) << method;
  }
}

TEST(TreeclusterTest, CentroidTakesOnlyTheFirstJoinFromASuppliedMatrix) {
  // The supplied distances are not those of the data: the first join follows them, then the
  // joined cluster's distances come from the centroids, while the unjoined pair (2, 1) keeps 9.
  Matrix m(3, 1, {0, 10, 20});
  Triangle t(3);
  t.at(1, 0) = 9;
  t.at(2, 0) = 0.5;
  t.at(2, 1) = 9;
  Tree tree = build(m, 0, 'b', 'c', t.get());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree.get()[0].left, 0);
  EXPECT_EQ(tree.get()[0].right, 2);
  EXPECT_EQ(tree.get()[0].distance, 0.5);
  // Centroid of items 0 and 2 is 10: distance 0 to item 1.
  EXPECT_EQ(tree.get()[1].left, -1);
  EXPECT_EQ(tree.get()[1].right, 1);
  EXPECT_EQ(tree.get()[1].distance, 0.0);
}

TEST(TreeclusterTest, CentroidSkipsDimensionsThatNoMemberHas) {
  // Dimension 1 is missing in items 0 and 1: their centroid has count 0 there, so only dimension 0
  // enters its distance to item 2, whose dimension-1 value would otherwise dominate.
  Matrix m(3, 2, {0, 0, 2, 0, 5, 100}, {1, 0, 1, 0, 1, 1});
  Tree tree = build(m, 0, 'e', 'c');
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree.get()[0].distance, 4.0);
  EXPECT_EQ(tree.get()[1].distance, 16.0);
}

// ---- the fast loop against the plain one -----------------------------------------------------

TEST(TreeclusterTest, CachedRowMinimaGiveThePlainScansTreeOnSuppliedMatrices) {
  std::mt19937 generator(5);
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  for (int trial = 0; trial < 600; trial++) {
    const int nitems = 2 + trial % 40;
    const bool ties = trial % 3 != 0;
    Triangle t = hierarchy::random_triangle(generator, nitems, ties);
    if (trial % 10 == 9) {
      // Non-finite entries and zeros of both signs: the cached scan must still pick the plain
      // scan's pair and report its entry bit for bit.
      std::uniform_int_distribution<int> pick(0, 5);
      for (int i = 1; i < nitems; i++)
        for (int j = 0; j < i; j++) {
          const int r = pick(generator);
          if (r == 0) t.entries[i][j] = nan;
          if (r == 1) t.entries[i][j] = inf;
          if (r == 2) t.entries[i][j] = -0.0;
          if (r == 3) t.entries[i][j] = 0.0;
        }
    }
    Matrix m = hierarchy::random_data(generator, nitems, 3, trial % 2, ties);
    for (char method : {'m', 'a', 'c'}) {
      Triangle plain(t), fast(t);
      const std::vector<TreeNode> expected = plain_treecluster(plain, method, &m);
      Tree tree = build(m, 0, 'e', method, fast.get());
      expect_well_formed(tree.get(), nitems);
      ASSERT_TRUE(hierarchy::same_tree(tree.get(), expected.data(), nitems))
          << "trial " << trial << " method " << method;
    }
  }
}

TEST(TreeclusterTest, CachedRowMinimaGiveThePlainScansTreeOnBuiltMatrices) {
  std::mt19937 generator(11);
  const char metrics[] = {'e', 'b', 'c', 'a', 'u', 'x', 's', 'k', 'z'};
  for (int trial = 0; trial < 300; trial++) {
    // Every tenth trial is larger, so that the loops across centroids fill whole blocks.
    const int nrows = 2 + trial % 25 + (trial % 10 == 0 ? 60 : 0), ncols = 1 + trial % 6;
    const int transpose = trial % 4 == 3;
    const char metric = metrics[trial % 9];
    // Without holes and with unit weights, 'e', 'b' and 'z' take the loops across centroids.
    Matrix m = hierarchy::random_data(generator, nrows, ncols, trial % 5 == 1, trial % 7 < 4);
    const int nitems = transpose ? ncols : nrows;
    if (nitems < 2) continue;
    const int ndims = transpose ? nrows : ncols;
    std::vector<double> weight(ndims, 1.0);
    if (trial % 3 == 0)
      for (double& w : weight) w = std::uniform_real_distribution<double>(0.1, 3.0)(generator);
    double** built = distancematrix(nrows, ncols, m.data(), m.mask(), weight.data(), metric, transpose);
    Triangle initial(nitems, built);
    testing_support::free_distance_matrix(built, nitems);
    for (char method : {'m', 'a', 'c'}) {
      Triangle plain(initial);
      const std::vector<TreeNode> expected =
          plain_treecluster(plain, method, &m, transpose, metric, weight);
      Tree tree = build(m, transpose, metric, method, nullptr, weight);
      expect_well_formed(tree.get(), nitems);
      ASSERT_TRUE(hierarchy::same_tree(tree.get(), expected.data(), nitems))
          << "trial " << trial << " method " << method << " metric " << metric;
    }
  }
}

// ---- what the distances mean -----------------------------------------------------------------

// Under 'm' every node's distance is the largest distance between a member of one joined cluster
// and a member of the other; under 'a' it is their mean, which only holds if the size of a joined
// cluster is kept also when it was joined at the last position.
TEST(TreeclusterTest, MaximumAndAverageDistancesAreThoseOfTheMembers) {
  std::mt19937 generator(3);
  for (int trial = 0; trial < 100; trial++) {
    const int nitems = 2 + trial % 30;
    Triangle original = hierarchy::random_triangle(generator, nitems, trial % 2);
    for (char method : {'m', 'a'}) {
      Triangle t(original);
      Matrix m(nitems, 1);
      Tree tree = build(m, 0, 'e', method, t.get());
      ASSERT_NE(tree, nullptr);
      std::vector<std::vector<int>> members(nitems - 1);
      auto of = [&](int child) {
        return child >= 0 ? std::vector<int>{child} : members[-child - 1];
      };
      for (int k = 0; k < nitems - 1; k++) {
        const std::vector<int> a = of(tree.get()[k].left), b = of(tree.get()[k].right);
        double largest = 0, sum = 0;
        for (int x : a)
          for (int y : b) {
            largest = std::max(largest, original.at(x, y));
            sum += original.at(x, y);
          }
        if (method == 'm')
          EXPECT_EQ(tree.get()[k].distance, largest) << "trial " << trial << " node " << k;
        else
          EXPECT_NEAR(tree.get()[k].distance, sum / (a.size() * b.size()), 1e-9)
              << "trial " << trial << " node " << k;
        members[k] = a;
        members[k].insert(members[k].end(), b.begin(), b.end());
      }
    }
  }
}

TEST(TreeclusterTest, NonFiniteDistancesStillGiveWellFormedTrees) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  // A NaN in the data with a full mask makes every distance of that item NaN.
  Matrix m(6, 2, {0, 1, nan, 2, 3, 3, inf, 0, 5, 1, -inf, 2});
  for (char method : {'s', 'm', 'a', 'c'})
    for (char metric : {'e', 'b', 'c', 's'}) {
      SCOPED_TRACE((std::string{method, metric}));
      Tree tree = build(m, 0, metric, method);
      expect_well_formed(tree.get(), 6);
    }
  Triangle allnan(5);
  for (int i = 1; i < 5; i++)
    for (int j = 0; j < i; j++) allnan.at(i, j) = nan;
  for (char method : {'s', 'm', 'a'}) {
    Triangle t(allnan);
    Matrix five = hierarchy::five_items();
    Tree tree = build(five, 0, 'e', method, t.get());
    expect_well_formed(tree.get(), 5);
  }
}

TEST(TreeclusterTest, EveryFailedAllocationGivesNullAndReleasesEverything) {
  std::mt19937 generator(2);
  Matrix m = hierarchy::random_data(generator, 7, 3, true, false);
  std::vector<double> weight(3, 1.0);
  double** built = distancematrix(7, 3, m.data(), m.mask(), weight.data(), 'e', 0);
  const Triangle initial(7, built);
  testing_support::free_distance_matrix(built, 7);
  for (char method : {'s', 'm', 'a', 'c'})
    for (bool supplied : {false, true}) {
      SCOPED_TRACE(std::string{method} + (supplied ? " supplied" : " built"));
      bool null = false;
      const long total = testing_support::sweep_allocations(
          [&] {
            Triangle t(initial);
            TreeNode* tree = treecluster(7, 3, m.data(), m.mask(), weight.data(), 0, 'e', method,
                                         supplied ? t.get() : nullptr);
            null = tree == nullptr;
            cluster::release(tree);
          },
          [&](long k) { EXPECT_TRUE(null) << "allocation " << k; });
      EXPECT_GT(total, 0);
    }
}

}  // namespace
