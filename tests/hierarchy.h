// Fixtures of the hierarchical-clustering tests: a distance matrix held in the library's ragged
// layout that tests can copy, a tree owner, the checks that every tree must pass, and the five
// one-dimensional items that the worked examples share.
#ifndef CLUSTER_TESTS_HIERARCHY_H
#define CLUSTER_TESTS_HIERARCHY_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "testing.h"

namespace hierarchy {

using testing_support::Matrix;

// A ragged lower triangle: row i holds the i distances to items 0 .. i-1; row 0 is null.
struct Triangle {
  int nitems;
  std::vector<std::vector<double>> entries;
  std::vector<double*> rows;

  explicit Triangle(int n) : nitems(n), entries(n) {
    for (int i = 0; i < n; i++) entries[i].assign(i, 0.0);
    rebind();
  }
  // Copies a matrix in the library's layout.
  Triangle(int n, double** matrix) : Triangle(n) {
    for (int i = 1; i < n; i++)
      for (int j = 0; j < i; j++) entries[i][j] = matrix[i][j];
  }
  Triangle(const Triangle& other) : nitems(other.nitems), entries(other.entries) { rebind(); }
  Triangle& operator=(const Triangle&) = delete;
  void rebind() {
    rows.assign(nitems, nullptr);
    for (int i = 1; i < nitems; i++) rows[i] = entries[i].data();
  }
  double** get() { return rows.data(); }
  double& at(int a, int b) { return a > b ? entries[a][b] : entries[b][a]; }
};

struct FreeTree {
  void operator()(TreeNode* tree) const { cluster::release(tree); }
};
using Tree = std::unique_ptr<TreeNode, FreeTree>;

inline Tree build(Matrix& m, int transpose, char metric, char method, double** distmatrix = nullptr,
                  const std::vector<double>& weight = {}) {
  const int ndims = transpose ? m.nrows : m.ncols;
  std::vector<double> w = weight.empty() ? std::vector<double>(ndims, 1.0) : weight;
  return Tree(treecluster(m.nrows, m.ncols, m.data(), m.mask(), w.data(), transpose, metric, method,
                          distmatrix));
}

// Every item once, every node but the root once, children before parents.
inline void expect_well_formed(const TreeNode* tree, int nitems) {
  ASSERT_NE(tree, nullptr);
  std::vector<int> item_seen(nitems, 0), node_seen(nitems - 1, 0);
  for (int k = 0; k < nitems - 1; k++) {
    for (int child : {tree[k].left, tree[k].right}) {
      if (child >= 0) {
        ASSERT_LT(child, nitems) << "node " << k;
        item_seen[child]++;
      } else {
        const int m = -child - 1;
        ASSERT_LT(m, k) << "node " << k << " refers to a later node";
        node_seen[m]++;
      }
    }
  }
  for (int i = 0; i < nitems; i++) EXPECT_EQ(item_seen[i], 1) << "item " << i;
  for (int k = 0; k < nitems - 2; k++) EXPECT_EQ(node_seen[k], 1) << "node " << k;
}

inline bool same_tree(const TreeNode* a, const TreeNode* b, int nitems) {
  for (int k = 0; k < nitems - 1; k++)
    if (a[k].left != b[k].left || a[k].right != b[k].right ||
        !testing_support::same_bits(a[k].distance, b[k].distance))
      return false;
  return true;
}

// The items 0, 1, 3, 7 and 8.5 in one dimension; with metric 'b' their distances are the absolute
// differences.
inline Matrix five_items() { return Matrix(5, 1, {0, 1, 3, 7, 8.5}); }

// nrows x ncols values: uniform reals, or small integers when ties are wanted; with holes about
// one value in five is missing (and NaN, which must never be read).
inline Matrix random_data(std::mt19937& generator, int nrows, int ncols, bool holes, bool ties) {
  Matrix m(nrows, ncols);
  std::uniform_real_distribution<double> real(-2.0, 2.0);
  std::uniform_int_distribution<int> small(0, 3), hole(0, 4);
  for (int i = 0; i < nrows; i++)
    for (int j = 0; j < ncols; j++) {
      m.values[i][j] = ties ? small(generator) : real(generator);
      if (holes && hole(generator) == 0) {
        m.present[i][j] = 0;
        m.values[i][j] = std::nan("");
      }
    }
  return m;
}

// A random distance matrix: uniform reals, or integers 0 .. 3 with many equal entries.
inline Triangle random_triangle(std::mt19937& generator, int nitems, bool ties) {
  Triangle t(nitems);
  std::uniform_real_distribution<double> real(0.0, 10.0);
  std::uniform_int_distribution<int> small(0, 3);
  for (int i = 1; i < nitems; i++)
    for (int j = 0; j < i; j++) t.entries[i][j] = ties ? small(generator) : real(generator);
  return t;
}

}  // namespace hierarchy

#endif
