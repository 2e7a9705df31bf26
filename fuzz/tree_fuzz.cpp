// Fuzz target: treecluster by every method letter, from the data or from a supplied distance
// matrix, then cuttree on the tree it gave and on a tree made of the fuzzer's bytes. Checks what
// the header promises of every tree (each item and each node but the root once, children before
// parents) and of every cut (a partition into exactly nclusters non-empty clusters, or all -1).
#include "input.h"

namespace {

void check_tree(const TreeNode* tree, int nitems) {
  std::vector<int> uses(2 * nitems - 1, 0);  // items, then nodes
  for (int k = 0; k < nitems - 1; k++)
    for (int child : {tree[k].left, tree[k].right}) {
      fuzz::require(child < nitems && child >= -k);  // an item, or a node of lower index
      uses[child >= 0 ? child : nitems - child - 1]++;
    }
  for (int i = 0; i < 2 * nitems - 2; i++) fuzz::require(uses[i] == 1);
}

// The cut of a well-formed tree is a partition into nclusters non-empty clusters.
void check_cut(const TreeNode* tree, int nitems, int nclusters) {
  std::vector<int> ids(nitems, -7);
  cuttree(nitems, tree, nclusters, ids.data());
  if (nclusters < 1 || nclusters > nitems) {
    for (int id : ids) fuzz::require(id == -1);
    return;
  }
  std::vector<int> size(nclusters, 0);
  for (int id : ids) {
    fuzz::require(id >= 0 && id < nclusters);
    size[id]++;
  }
  for (int s : size) fuzz::require(s > 0);
}

// Any node values at all: cuttree either rejects the tree or writes numbers into ids only.
void cut_garbage(fuzz::Input& in) {
  const int nitems = in.range(-1, 10);
  const int nnodes = std::max(nitems - 1, 0);
  std::vector<TreeNode> tree(nnodes);
  for (TreeNode& node : tree) {
    node.left = in.count(-nitems - 1, nitems + 1);
    node.right = in.count(-nitems - 1, nitems + 1);
    node.distance = in.value();
  }
  const int nclusters = in.count(-1, nitems + 1);
  // Guard cells on both sides of ids catch a write outside it.
  std::vector<int> guarded(std::max(nitems, 0) + 2, -7);
  cuttree(nitems, tree.data(), nclusters, guarded.data() + 1);
  fuzz::require(guarded.front() == -7 && guarded.back() == -7);
  for (int i = 1; i <= nitems; i++)
    fuzz::require(guarded[i] == -1 || (guarded[i] >= 0 && guarded[i] < nclusters));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input in(bytes, size);
  fuzz::Data d(in, 9, 9);
  const int nitems = d.nitems();
  const char metric = in.letter(fuzz::kMetrics);
  const char method = in.letter("smac");
  const bool supplied = in.flag() && nitems >= 2;
  fuzz::Triangle matrix(in, supplied ? nitems : 0);

  TreeNode* tree = treecluster(d.nrows, d.ncols, d.data(), d.mask(), d.weight.data(), d.transpose,
                               metric, method, supplied ? matrix.get() : nullptr);
  const bool known = method == 's' || method == 'm' || method == 'a' || method == 'c';
  fuzz::require((tree != nullptr) == (nitems >= 2 && known));
  if (tree) {
    check_tree(tree, nitems);
    check_cut(tree, nitems, in.count(-1, nitems + 1));
    check_cut(tree, nitems, in.range(1, nitems));
  }
  std::free(tree);
  cut_garbage(in);
  return 0;
}
