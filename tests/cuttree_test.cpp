// cuttree: the worked table, the numbering order, and arguments outside the documented range,
// which must give every id -1 and write nothing beyond ids.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <vector>

#include "hierarchy.h"

namespace {

using testing_support::Matrix;

// The single-linkage tree of the items 0, 1, 3, 7 and 8.5.
const std::vector<TreeNode> five_item_tree = {{0, 1, 1.0}, {3, 4, 1.5}, {-1, 2, 2.0}, {-3, -2, 4.0}};

TEST(CuttreeTest, FiveItemsAtEveryNumberOfClusters) {
  const struct {
    int nclusters;
    std::vector<int> ids;
  } cases[] = {
      {1, {0, 0, 0, 0, 0}}, {2, {0, 0, 0, 1, 1}}, {3, {2, 2, 0, 1, 1}},
      {4, {3, 3, 0, 1, 2}}, {5, {3, 4, 0, 1, 2}},
  };
  for (const auto& c : cases) {
    std::vector<int> ids(5, 99);
    cuttree(5, five_item_tree.data(), c.nclusters, ids.data());
    EXPECT_EQ(ids, c.ids) << c.nclusters << " clusters";
  }
}

TEST(CuttreeTest, TwoItems) {
  const TreeNode tree[] = {{1, 0, 2.0}};
  std::vector<int> ids(2, 99);
  cuttree(2, tree, 2, ids.data());
  EXPECT_EQ(ids, (std::vector<int>{1, 0}));
  cuttree(2, tree, 1, ids.data());
  EXPECT_EQ(ids, (std::vector<int>{0, 0}));
}

TEST(CuttreeTest, ArgumentsOutsideTheRangeGiveMinusOneAndWriteNothingElse) {
  const struct {
    const char* what;
    int nitems, nclusters;
    std::vector<TreeNode> tree;
  } cases[] = {
      {"no cluster", 5, 0, five_item_tree},
      {"negative clusters", 5, -3, five_item_tree},
      {"more clusters than items", 5, 6, five_item_tree},
      {"one item", 1, 1, {}},
      {"item number too large", 3, 2, {{0, 3, 1.0}, {-1, 1, 2.0}}},
      {"negative reference beyond the nodes", 3, 1, {{0, 1, 1.0}, {-3, 2, 2.0}}},
      {"node refers to itself", 3, 1, {{-1, 1, 1.0}, {-1, 2, 2.0}}},
      {"node refers to a later node", 3, 1, {{-2, 1, 1.0}, {0, 2, 2.0}}},
      {"smallest int", 3, 2, {{0, 1, 1.0}, {INT_MIN, 2, 2.0}}},
      // In range but not a tree: numbers would run past nclusters and items stay unwritten.
      {"item twice, another never", 2, 1, {{0, 0, 1.0}}},
      {"item twice in two nodes", 3, 2, {{0, 1, 1.0}, {-1, 1, 2.0}}},
      {"node twice, another never", 4, 1, {{0, 1, 1.0}, {2, -1, 1.0}, {-1, 3, 2.0}}},
  };
  for (const auto& c : cases) {
    // Guards on both sides of the ids the call may touch.
    std::vector<int> buffer(c.nitems + 4, 99);
    cuttree(c.nitems, c.tree.data(), c.nclusters, buffer.data() + 2);
    EXPECT_EQ(buffer[0], 99) << c.what;
    EXPECT_EQ(buffer[1], 99) << c.what;
    for (int i = 0; i < c.nitems; i++) EXPECT_EQ(buffer[2 + i], -1) << c.what << ", item " << i;
    EXPECT_EQ(buffer[c.nitems + 2], 99) << c.what;
    EXPECT_EQ(buffer[c.nitems + 3], 99) << c.what;
  }
  int untouched = 99;
  cuttree(0, nullptr, 1, &untouched);
  EXPECT_EQ(untouched, 99);
}

TEST(CuttreeTest, NodeNumberListFailureGivesMinusOne) {
  std::vector<int> ids(5, 99);
  const long total = testing_support::sweep_allocations(
      [&] { cuttree(5, five_item_tree.data(), 2, ids.data()); },
      [&](long) { EXPECT_EQ(ids, std::vector<int>(5, -1)); });
  EXPECT_EQ(total, 1);
  // Every item its own cluster needs no list.
  cluster::allochook().count = 0;
  cuttree(5, five_item_tree.data(), 5, ids.data());
  EXPECT_EQ(cluster::allochook().count, 0);
}

// On trees of every method, every cut is a partition into exactly nclusters non-empty clusters,
// and each cut refines the one with a cluster fewer.
TEST(CuttreeTest, CutsOfRandomTreesAreNestedPartitions) {
  std::mt19937 generator(9);
  for (int trial = 0; trial < 60; trial++) {
    const int nitems = 2 + trial % 25;
    Matrix m = hierarchy::random_data(generator, nitems, 2, false, trial % 2);
    const char method = "smac"[trial % 4];
    hierarchy::Tree tree = hierarchy::build(m, 0, 'e', method);
    ASSERT_NE(tree, nullptr);
    std::vector<int> coarser;
    for (int nclusters = 1; nclusters <= nitems; nclusters++) {
      std::vector<int> ids(nitems, -5);
      cuttree(nitems, tree.get(), nclusters, ids.data());
      std::vector<int> size(nclusters, 0);
      for (int id : ids) {
        ASSERT_GE(id, 0);
        ASSERT_LT(id, nclusters);
        size[id]++;
      }
      for (int s : size) EXPECT_GT(s, 0) << "trial " << trial;
      if (!coarser.empty()) {
        // Items together in the finer cut are together in the coarser one.
        for (int a = 0; a < nitems; a++)
          for (int b = 0; b < nitems; b++)
            if (ids[a] == ids[b]) {
              ASSERT_EQ(coarser[a], coarser[b]) << "trial " << trial;
            }
      }
      coarser = ids;
    }
  }
}

}  // namespace
