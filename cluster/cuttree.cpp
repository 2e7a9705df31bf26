// cuttree: the partition that a tree gives when its last nclusters-1 joins are undone. Because a
// node's children always have smaller indices, one pass over the undone nodes numbers the single
// items they leave and one pass down the kept nodes hands each node its parent's number, so that
// only the tops of clusters draw new numbers. The tree is checked first, so no reference it holds
// can lead a write outside ids or the node-number list, and every item gets a number below
// nclusters.
#include "internal.h"

namespace cluster {
namespace {

// An item 0 .. nitems-1, or a reference to a node of index below k.
bool validchild(int child, int k, int nitems) {
  if (child >= 0) return child < nitems;
  return -(child + 1) < k;
}

// A tree in which every item and every node but the root is the child of exactly one node, each
// child of lower index than its node. ids serves as the marks while it is checked (bit 0 of entry
// i: item i is a child, bit 1: node i is), so the check needs no memory; a tree that passes
// leaves every entry of ids to be written by the cut. At most once suffices: the nitems-1 nodes
// have 2*nitems-2 child slots, exactly as many as the items and the nodes below the root.
bool validtree(int nitems, const TreeNode* tree, int ids[]) {
  for (int i = 0; i < nitems; ++i) ids[i] = 0;
  for (int k = 0; k < nitems - 1; ++k)
    for (int side = 0; side < 2; ++side) {
      const int child = side == 0 ? tree[k].left : tree[k].right;
      if (!validchild(child, k, nitems)) return false;
      const int at = child >= 0 ? child : -(child + 1);
      const int bit = child >= 0 ? 1 : 2;
      if (ids[at] & bit) return false;
      ids[at] |= bit;
    }
  return true;
}

// Hands number v to a kept node's child: a node through the node-number list, an item directly.
void label(int child, int v, int nodeid[], int ids[]) {
  if (child < 0)
    nodeid[-(child + 1)] = v;
  else
    ids[child] = v;
}

void fail(int nitems, int ids[]) {
  for (int i = 0; i < nitems; ++i) ids[i] = -1;
}

}  // namespace
}  // namespace cluster

void cuttree(int nitems, const TreeNode* tree, int nclusters, int ids[]) {
  using namespace cluster;
  if (nitems < 2 || nclusters < 1 || nclusters > nitems || !validtree(nitems, tree, ids)) {
    fail(nitems, ids);
    return;
  }
  const int n = nitems - nclusters;
  int c = 0;
  for (int k = nitems - 2; k >= n; --k) {
    if (tree[k].left >= 0) ids[tree[k].left] = c++;
    if (tree[k].right >= 0) ids[tree[k].right] = c++;
  }
  if (n == 0) return;

  Scratch<int> nodeid(n);
  if (!nodeid) {
    fail(nitems, ids);
    return;
  }
  for (int k = 0; k < n; ++k) nodeid[k] = -1;
  for (int k = n - 1; k >= 0; --k) {
    if (nodeid[k] < 0) nodeid[k] = c++;
    const int v = nodeid[k];
    label(tree[k].left, v, nodeid.get(), ids);
    label(tree[k].right, v, nodeid.get(), ids);
  }
}
