// Single linkage (treecluster method 's'): the worked example, the order of equal heights, and the
// tree's cophenetic distances against the plain definition (the smallest possible largest step of a
// path between two items), which is unique even where the tree is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "hierarchy.h"

namespace {

using hierarchy::build;
using hierarchy::expect_well_formed;
using hierarchy::Tree;
using hierarchy::Triangle;
using testing_support::Matrix;

void expect_tree(const TreeNode* tree, const std::vector<TreeNode>& expected) {
  ASSERT_NE(tree, nullptr);
  for (size_t k = 0; k < expected.size(); k++) {
    EXPECT_EQ(tree[k].left, expected[k].left) << "node " << k;
    EXPECT_EQ(tree[k].right, expected[k].right) << "node " << k;
    EXPECT_EQ(tree[k].distance, expected[k].distance) << "node " << k;
  }
}

TEST(SingleLinkageTest, FiveItems) {
  Matrix m = hierarchy::five_items();
  Tree tree = build(m, 0, 'b', 's');
  expect_tree(tree.get(), {{0, 1, 1.0}, {3, 4, 1.5}, {-1, 2, 2.0}, {-3, -2, 4.0}});
}

TEST(SingleLinkageTest, EqualHeightsKeepTheOrderOfTheirItems) {
  // d(1,0) = 1, d(2,0) = 3, d(2,1) = 1: both records have height 1; item 0's comes first.
  Triangle t(3);
  t.at(1, 0) = 1;
  t.at(2, 0) = 3;
  t.at(2, 1) = 1;
  Matrix m(3, 1);
  Tree tree = build(m, 0, 'e', 's', t.get());
  expect_tree(tree.get(), {{0, 2, 1.0}, {1, -1, 1.0}});

  // All heights equal: the records stay in item order whatever the length.
  Triangle flat(40);
  for (int i = 1; i < 40; i++)
    for (int j = 0; j < i; j++) flat.at(i, j) = 7;
  Matrix many(40, 1);
  Tree chain = build(many, 0, 'e', 's', flat.get());
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain.get()[0].left, 0);
  for (int k = 1; k < 39; k++) {
    EXPECT_EQ(chain.get()[k].left, k) << "node " << k;
    EXPECT_EQ(chain.get()[k].right, -k) << "node " << k;
  }
}

TEST(SingleLinkageTest, SuppliedMatrixIsOnlyRead) {
  std::mt19937 generator(1);
  Triangle t = hierarchy::random_triangle(generator, 12, true);
  const Triangle original(t);
  Matrix m(12, 1);
  const long live = cluster::allochook().live;
  Tree tree = build(m, 0, 'e', 's', t.get());
  expect_well_formed(tree.get(), 12);
  tree.reset();
  EXPECT_EQ(t.entries, original.entries);
  EXPECT_EQ(cluster::allochook().live, live);
}

// The height at which two items first share a cluster, read from the tree.
std::vector<std::vector<double>> cophenetic(const TreeNode* tree, int nitems) {
  std::vector<std::vector<double>> height(nitems, std::vector<double>(nitems, 0));
  std::vector<std::vector<int>> members(nitems - 1);
  auto of = [&](int child) { return child >= 0 ? std::vector<int>{child} : members[-child - 1]; };
  for (int k = 0; k < nitems - 1; k++) {
    const std::vector<int> a = of(tree[k].left), b = of(tree[k].right);
    for (int x : a)
      for (int y : b) height[x][y] = height[y][x] = tree[k].distance;
    members[k] = a;
    members[k].insert(members[k].end(), b.begin(), b.end());
  }
  return height;
}

// The plain definition: the smallest largest step over all paths between two items.
std::vector<std::vector<double>> minimax(Triangle& t) {
  const int n = t.nitems;
  std::vector<std::vector<double>> h(n, std::vector<double>(n, 0));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (i != j) h[i][j] = t.at(i, j);
  for (int k = 0; k < n; k++)
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) h[i][j] = std::min(h[i][j], std::max(h[i][k], h[k][j]));
  return h;
}

TEST(SingleLinkageTest, HeightsAreTheMinimaxDistancesOfThePlainDefinition) {
  std::mt19937 generator(8);
  for (int trial = 0; trial < 200; trial++) {
    const int nitems = 2 + trial % 35;
    Triangle t = hierarchy::random_triangle(generator, nitems, trial % 2);
    Matrix m(nitems, 1);
    Tree tree = build(m, 0, 'e', 's', t.get());
    expect_well_formed(tree.get(), nitems);
    for (int k = 1; k < nitems - 1; k++)
      ASSERT_LE(tree.get()[k - 1].distance, tree.get()[k].distance) << "trial " << trial;
    ASSERT_EQ(cophenetic(tree.get(), nitems), minimax(t)) << "trial " << trial;
  }
}

// From the data the tree must be the one of the measure applied pair by pair, also where the
// full-mask, unit-weight loops compute the distances.
TEST(SingleLinkageTest, FromDataEqualsFromTheMeasurePairByPair) {
  std::mt19937 generator(4);
  const char metrics[] = {'e', 'b', 'c', 'u', 'x', 'a', 's', 'k'};
  for (int trial = 0; trial < 160; trial++) {
    const int nrows = 2 + trial % 20, ncols = 1 + trial % 5;
    const int transpose = trial % 3 == 2;
    const char metric = metrics[trial % 8];
    Matrix m = hierarchy::random_data(generator, nrows, ncols, trial % 5 == 4, trial % 4 < 2);
    const int nitems = transpose ? ncols : nrows;
    if (nitems < 2) continue;
    const int ndims = transpose ? nrows : ncols;
    std::vector<double> weight(ndims, 1.0);
    if (trial % 7 == 1) weight[0] = 2.5;
    const cluster::DistanceMeasure measure = cluster::setmetric(metric);
    Triangle t(nitems);
    for (int i = 1; i < nitems; i++)
      for (int j = 0; j < i; j++)
        t.entries[i][j] = measure(ndims, m.data(), m.data(), m.mask(), m.mask(), weight.data(), i, j, transpose);
    Tree expected = build(m, transpose, metric, 's', t.get(), weight);
    Tree tree = build(m, transpose, metric, 's', nullptr, weight);
    expect_well_formed(tree.get(), nitems);
    ASSERT_TRUE(hierarchy::same_tree(tree.get(), expected.get(), nitems)) << "trial " << trial;
  }
}

// SLINK as first written, one branch per case, and the records sorted stably by height: the
// library's loop, which chooses without branches, must give the same tree node for node.
std::vector<TreeNode> plain_slink(Triangle& t) {
  const int n = t.nitems;
  const double infinity = std::numeric_limits<double>::max();
  std::vector<int> pi(n);
  std::vector<double> lambda(n), M(n);
  for (int i = 0; i < n; i++) {
    pi[i] = i;
    lambda[i] = infinity;
    for (int j = 0; j < i; j++) M[j] = t.at(i, j);
    for (int j = 0; j < i; j++) {
      if (lambda[j] >= M[j]) {
        if (lambda[j] < M[pi[j]]) M[pi[j]] = lambda[j];
        lambda[j] = M[j];
        pi[j] = i;
      } else if (M[j] < M[pi[j]]) {
        M[pi[j]] = M[j];
      }
    }
    for (int j = 0; j < i; j++)
      if (lambda[j] >= lambda[pi[j]]) pi[j] = i;
  }
  std::vector<int> order(n - 1);
  for (int j = 0; j < n - 1; j++) order[j] = j;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lambda[a] < lambda[b]; });
  std::vector<int> top(n);
  for (int p = 0; p < n; p++) top[p] = p;
  std::vector<TreeNode> tree(n - 1);
  for (int k = 0; k < n - 1; k++) {
    const int j = order[k];
    tree[k] = {top[j], top[pi[j]], lambda[j]};
    top[pi[j]] = -(k + 1);
  }
  return tree;
}

TEST(SingleLinkageTest, TreeIsThatOfThePlainSlink) {
  std::mt19937 generator(12);
  for (int trial = 0; trial < 300; trial++) {
    const int nitems = 2 + trial % 60;
    Triangle t = hierarchy::random_triangle(generator, nitems, trial % 3 != 0);
    Matrix m(nitems, 1);
    Tree tree = build(m, 0, 'e', 's', t.get());
    const std::vector<TreeNode> expected = plain_slink(t);
    ASSERT_TRUE(hierarchy::same_tree(tree.get(), expected.data(), nitems)) << "trial " << trial;
  }
}

// Each item's step ends inside the next item's pass: the tree must stay that of the plain SLINK
// where the heights compare in unusual ways. Every distance is drawn from the values of a case;
// NaN never joins and never lowers a height, signed zeros compare equal but keep their bits.
TEST(SingleLinkageTest, TreeIsThatOfThePlainSlinkWithSpecialDistances) {
  const double inf = std::numeric_limits<double>::infinity(),
               max = std::numeric_limits<double>::max(), nan = std::nan("");
  const struct {
    const char* name;
    std::vector<double> values;
  } cases[] = {
      {"ties", {0, 1, 1, 2, 2, 3}},
      {"signed zeros", {0.0, -0.0, 1, -0.0, 2}},
      {"NaN", {nan, 1, 2, 3, nan, 0.5}},
      {"infinities", {inf, -inf, 1, 2, inf}},
      {"largest double", {max, max, 1, inf, 3}},
      {"everything", {nan, inf, -inf, max, 0.0, -0.0, 1, 1, 2}},
      {"mostly NaN", {nan, nan, nan, nan, 1}},
  };
  std::mt19937 generator(21);
  for (const auto& c : cases) {
    std::uniform_int_distribution<std::size_t> pick(0, c.values.size() - 1);
    for (int trial = 0; trial < 40; trial++) {
      const int nitems = 2 + trial * 3;
      Triangle t(nitems);
      for (int i = 1; i < nitems; i++)
        for (int j = 0; j < i; j++) t.entries[i][j] = c.values[pick(generator)];
      Matrix m(nitems, 1);
      Tree tree = build(m, 0, 'e', 's', t.get());
      expect_well_formed(tree.get(), nitems);
      const std::vector<TreeNode> expected = plain_slink(t);
      ASSERT_TRUE(hierarchy::same_tree(tree.get(), expected.data(), nitems))
          << c.name << ", trial " << trial;
    }
  }
}

TEST(SingleLinkageTest, NonFiniteDistancesGiveWellFormedTrees) {
  std::mt19937 generator(6);
  const double special[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::max(), -std::numeric_limits<double>::infinity()};
  for (int trial = 0; trial < 100; trial++) {
    const int nitems = 2 + trial % 20;
    Triangle t = hierarchy::random_triangle(generator, nitems, true);
    std::uniform_int_distribution<int> pick(0, 7);
    for (int i = 1; i < nitems; i++)
      for (int j = 0; j < i; j++)
        if (const int r = pick(generator); r < 4) t.entries[i][j] = special[(r + trial) % 4];
    Matrix m(nitems, 1);
    Tree tree = build(m, 0, 'e', 's', t.get());
    expect_well_formed(tree.get(), nitems);
  }
}

TEST(SingleLinkageTest, EveryFailedAllocationGivesNullAndReleasesEverything) {
  Matrix m = hierarchy::five_items();
  bool null = false;
  const long total = testing_support::sweep_allocations(
      [&] {
        std::vector<double> weight{1};
        TreeNode* tree = treecluster(5, 1, m.data(), m.mask(), weight.data(), 0, 'b', 's', nullptr);
        null = tree == nullptr;
        cluster::release(tree);
      },
      [&](long k) { EXPECT_TRUE(null) << "allocation " << k; });
  EXPECT_GE(total, 4);
}

}  // namespace
