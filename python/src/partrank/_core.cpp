// partrank._core: one binding per library call, over NumPy arrays that the Python layer has turned
// into float64 (and its codes into the library's letters). Here every array's shape and size is
// checked against what the library can take before it is called, with a ValueError that names the
// argument; row pointers point into the caller's array wherever its rows are contiguous; a mask is
// built only when a value is NaN (and no mask was given). Every call releases the GIL and holds the
// one module lock while it is in the library, which keeps process-wide state (the generator, the
// values a sort compares); a call that draws random numbers sets its seed under the same lock,
// right before it. The library's out-of-memory signals become MemoryError.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cluster.h"
#include "footprint.h"
#include "fronts.h"
#include "usablememory.h"

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double>;
using Ints = py::array_t<int>;

// ---- errors -----------------------------------------------------------------------------------

[[noreturn]] void invalid(const std::string& message) { throw py::value_error(message); }

[[noreturn]] void outofmemory(const char* what) {
  PyErr_Format(PyExc_MemoryError, "out of memory: %s", what);
  throw py::error_already_set();
}

std::string str(py::ssize_t n) { return std::to_string(n); }

// ---- the one lock -----------------------------------------------------------------------------

std::mutex& librarylock() {
  static std::mutex lock;
  return lock;
}

// Runs call without the GIL and under the module lock. The GIL goes first, so a thread that waits
// for the lock never holds the GIL, and the lock is given back before the GIL is taken again.
template <class Call>
auto librarycall(const Call& call) {
  py::gil_scoped_release nogil;
  std::lock_guard<std::mutex> hold(librarylock());
  return call();
}

// Work that grows with the square of the items and could never be held is refused before anything
// is allocated, as the library refuses its distance matrix: Linux would grant the memory and end
// the process while it is filled.
void checkfits(std::uint64_t bytes, const char* what) {
  if (!common::fitsinmemory(bytes)) outofmemory(what);
}

std::uint64_t condensedbytes(int n) {
  return common::bytesof(static_cast<std::uint64_t>(n) * (n - 1) / 2, sizeof(double));
}

// ---- arrays in, arrays out --------------------------------------------------------------------

// An int of the library, from a size: larger sizes are refused before anything else is read.
int checkedsize(py::ssize_t size, const std::string& what) {
  if (size > INT_MAX) invalid(what + " is " + str(size) + "; the library takes at most " + str(INT_MAX));
  return static_cast<int>(size);
}

// Pointer to row i (the first index) of an array whose rows are contiguous; valid also for rows of
// no elements, where nothing is read through it.
template <class T>
T* rowpointer(const py::array& array, py::ssize_t i) {
  auto* base = static_cast<char*>(const_cast<void*>(array.data()));
  return reinterpret_cast<T*>(base + i * array.strides(0));
}

// Pointer to node (x, y) of a map of shape (nx, ny, ndims).
double* nodepointer(const py::array& map, py::ssize_t x, py::ssize_t y) {
  auto* base = static_cast<char*>(const_cast<void*>(map.data()));
  return reinterpret_cast<double*>(base + x * map.strides(0) + y * map.strides(1));
}

// A float64 array of ndim dimensions, as given.
py::array doublearray(const py::object& object, int ndim, const char* name) {
  if (!py::isinstance<Doubles>(object)) invalid(std::string(name) + " must be an array of float64");
  auto array = py::reinterpret_borrow<py::array>(object);
  if (array.ndim() != ndim)
    invalid(std::string(name) + " must be " + str(ndim) + "-D, not " + str(array.ndim()) + "-D");
  return array;
}

// The array itself when its rows (last axis) are contiguous, else one C-ordered copy. Called once
// its sizes have been checked.
Doubles contiguousrows(const py::array& array) {
  const py::ssize_t last = array.ndim() - 1;
  if (array.shape(last) > 1 && array.strides(last) != static_cast<py::ssize_t>(sizeof(double)))
    return py::module_::import("numpy").attr("ascontiguousarray")(array);
  return py::reinterpret_borrow<Doubles>(array);
}

// A data matrix and its mask as the library reads them: row pointers into X, a mask only where a
// value is missing (else every row shares one row of ones), and the weight of every column.
struct Data {
  Doubles array;
  int nrows = 0, ncols = 0;
  std::vector<double*> rows;
  std::vector<int> present;  // the shared row of ones, or the built mask
  Ints maskarray;            // the caller's mask, when given
  std::vector<int*> mask;
  std::vector<double> unitweights;
  Doubles weightarray;
  const double* weight = nullptr;

  Data(const py::object& x, const py::object& givenmask, const py::object& weights);
};

Data::Data(const py::object& x, const py::object& givenmask, const py::object& weights) {
  const py::array given = doublearray(x, 2, "X");
  nrows = checkedsize(given.shape(0), "the number of rows of X");
  ncols = checkedsize(given.shape(1), "the number of columns of X");
  array = contiguousrows(given);
  rows.resize(nrows);
  for (int i = 0; i < nrows; i++) rows[i] = rowpointer<double>(array, i);

  mask.resize(nrows);
  if (!givenmask.is_none()) {
    if (!py::isinstance<Ints>(givenmask)) invalid("mask must be an array of int32");
    maskarray = py::module_::import("numpy").attr("ascontiguousarray")(givenmask);
    if (maskarray.ndim() != 2 || maskarray.shape(0) != nrows || maskarray.shape(1) != ncols)
      invalid("mask must have the shape of X");
    for (int i = 0; i < nrows; i++) mask[i] = rowpointer<int>(maskarray, i);
  } else {
    bool missing = false;
    for (int i = 0; i < nrows && !missing; i++)
      for (int j = 0; j < ncols && !missing; j++) missing = std::isnan(rows[i][j]);
    if (missing) {
      present.resize(static_cast<std::size_t>(nrows) * ncols);
      for (int i = 0; i < nrows; i++) {
        mask[i] = present.data() + static_cast<std::size_t>(i) * ncols;
        for (int j = 0; j < ncols; j++) mask[i][j] = !std::isnan(rows[i][j]);
      }
    } else {
      present.assign(ncols, 1);
      for (int i = 0; i < nrows; i++) mask[i] = present.data();
    }
  }

  if (weights.is_none()) {
    unitweights.assign(ncols, 1.0);
    weight = unitweights.data();
  } else {
    weightarray = contiguousrows(doublearray(weights, 1, "weights"));
    if (weightarray.shape(0) != ncols)
      invalid("weights must hold one weight per column of X (" + str(ncols) + "), not " +
              str(weightarray.shape(0)));
    weight = weightarray.data();
  }
}

struct Free {
  void operator()(void* p) const { std::free(p); }
};

// The library's distance matrix, rows 1 .. n-1 allocated one by one.
void freedistances(int n, double** matrix) {
  for (int i = 1; i < n; i++) std::free(matrix[i]);
  std::free(matrix);
}

// Index of the pair (a, b), a < b, in SciPy's condensed order (0,1), (0,2), ..., (1,2), ...
std::size_t condensedindex(std::size_t n, std::size_t a, std::size_t b) {
  return a * n - a * (a + 1) / 2 + (b - a - 1);
}

// Copies between the condensed order and the library's lower triangle (row b, entry a) in square
// tiles, so that both sides stay in cache.
template <class Copy>
void bytiles(int n, const Copy& copy) {
  constexpr int tile = 64;
  for (int a0 = 0; a0 < n; a0 += tile)
    for (int b0 = a0; b0 < n; b0 += tile)
      for (int a = a0; a < std::min(a0 + tile, n); a++)
        for (int b = std::max(a + 1, b0); b < std::min(b0 + tile, n); b++) copy(a, b);
}

// A distance matrix of the library's layout over one buffer, filled from condensed distances.
struct Triangle {
  std::vector<double> values;
  std::vector<double*> rows;

  // n >= 2 items, whose size the caller has checked with checkfits.
  Triangle(int n, const double* condensed) : values(static_cast<std::size_t>(n) * (n - 1) / 2), rows(n) {
    rows[0] = nullptr;
    for (int i = 1; i < n; i++) rows[i] = values.data() + static_cast<std::size_t>(i) * (i - 1) / 2;
    bytiles(n, [&](int a, int b) { rows[b][a] = condensed[condensedindex(n, a, b)]; });
  }
};

// The number of items of a condensed matrix of m distances.
int itemsofcondensed(py::ssize_t m, const char* name) {
  const auto n = static_cast<py::ssize_t>(std::ceil(std::sqrt(2.0 * static_cast<double>(m))));
  if (n * (n - 1) / 2 != m)
    invalid(std::string(name) + " has " + str(m) + " entries, which is not n*(n-1)/2 for any n");
  if (n < 2) invalid(std::string(name) + " must hold the distances of at least 2 items");
  return checkedsize(n, std::string("the number of items of ") + name);
}

// The library's layout of the condensed distances y (argument X), once their size (named by what)
// fits; the copy is made without the GIL, and y need not outlive the result.
std::unique_ptr<Triangle> triangleof(const py::object& y, const char* what) {
  const py::array given = doublearray(y, 1, "X");
  const int n = itemsofcondensed(given.shape(0), "X");
  const Doubles condensed = contiguousrows(given);
  checkfits(condensedbytes(n), what);
  py::gil_scoped_release nogil;
  return std::make_unique<Triangle>(n, condensed.data());
}

// The tree as SciPy's linkage matrix: row k joins the clusters Z[k, 0] < Z[k, 1] (items 0 .. n-1,
// node m as n + m) at height Z[k, 2] into a cluster of Z[k, 3] items.
Doubles linkagematrix(int n, const TreeNode* tree) {
  Doubles z({static_cast<py::ssize_t>(n - 1), py::ssize_t{4}});
  auto out = z.mutable_unchecked<2>();
  std::vector<double> sizes(n - 1);
  auto cluster = [n](int reference) { return reference >= 0 ? reference : n - 1 - reference; };
  for (int k = 0; k < n - 1; k++) {
    const int a = cluster(tree[k].left), b = cluster(tree[k].right);
    auto size = [&](int c) { return c < n ? 1.0 : sizes[c - n]; };
    sizes[k] = size(a) + size(b);
    out(k, 0) = std::min(a, b);
    out(k, 1) = std::max(a, b);
    out(k, 2) = tree[k].distance;
    out(k, 3) = sizes[k];
  }
  return z;
}

Doubles treeresult(int n, TreeNode* tree) {
  std::unique_ptr<TreeNode, Free> owner(tree);
  if (!tree) outofmemory("the tree's distance matrix or working memory");
  return linkagematrix(n, tree);
}

// The partitioning calls take 1 .. n clusters of n items.
void checkclusters(int nclusters, int nitems) {
  if (nclusters < 1 || nclusters > nitems)
    invalid("n_clusters must lie in 1 .. " + str(nitems) + " (the number of items), not " + str(nclusters));
}

// ---- the bindings -----------------------------------------------------------------------------

Doubles pdist(const py::object& x, const py::object& mask, const py::object& weights, char metric) {
  Data data(x, mask, weights);
  const int n = data.nrows;
  if (n < 2) return Doubles(py::ssize_t{0});
  // The library's matrix and the condensed copy exist side by side.
  checkfits(common::plusbytes(condensedbytes(n), condensedbytes(n)), "the distances and their condensed copy");
  Doubles condensed(static_cast<py::ssize_t>(n) * (n - 1) / 2);
  double** matrix = librarycall([&] {
    return distancematrix(data.nrows, data.ncols, data.rows.data(), data.mask.data(), data.weight,
                          metric, 0);
  });
  if (!matrix) outofmemory("the distance matrix");
  double* out = condensed.mutable_data();
  {
    py::gil_scoped_release nogil;
    bytiles(n, [&](int a, int b) { out[condensedindex(n, a, b)] = matrix[b][a]; });
    freedistances(n, matrix);
  }
  return condensed;
}

Doubles linkage(const py::object& x, const py::object& mask, const py::object& weights, char metric,
                char method) {
  Data data(x, mask, weights);
  if (data.nrows < 2) invalid("X must have at least 2 rows");
  TreeNode* tree = librarycall([&] {
    return treecluster(data.nrows, data.ncols, data.rows.data(), data.mask.data(), data.weight, 0,
                       metric, method, nullptr);
  });
  return treeresult(data.nrows, tree);
}

Doubles linkagecondensed(const py::object& y, char method) {
  // Centroid linkage measures the centroids of joined clusters on the data, which a matrix lacks.
  if (method == 'c') invalid("method 'centroid' needs the observations X, not condensed distances");
  const std::unique_ptr<Triangle> triangle = triangleof(y, "the working copy of the distances");
  const int n = static_cast<int>(triangle->rows.size());
  // Single, maximum and average linkage read only the matrix: items of no dimensions stand in for
  // the data, and the weights are never read.
  std::vector<double*> norows(n, nullptr);
  std::vector<int*> nomask(n, nullptr);
  TreeNode* tree = librarycall([&] {
    return treecluster(n, 0, norows.data(), nomask.data(), nullptr, 0, 'e', method,
                       triangle->rows.data());
  });
  return treeresult(n, tree);
}

py::array_t<int> cut(const py::object& zobject, int nclusters) {
  const py::array given = doublearray(zobject, 2, "Z");
  if (given.shape(1) != 4 || given.shape(0) < 1)
    invalid("Z must be a linkage matrix of n-1 rows and 4 columns, n >= 2");
  const int n = checkedsize(given.shape(0) + 1, "the number of items of Z");
  const Doubles z = contiguousrows(given);
  checkclusters(nclusters, n);
  auto in = z.unchecked<2>();
  std::vector<TreeNode> tree(n - 1);
  std::vector<char> used(2 * static_cast<std::size_t>(n) - 1, 0);
  for (int k = 0; k < n - 1; k++) {
    int joined[2];
    for (int side = 0; side < 2; side++) {
      const double c = in(k, side);
      // Row k may join items and the clusters of earlier rows, each once in the whole matrix.
      if (!(c >= 0 && c < n + k && c == std::floor(c)))
        invalid("Z[" + str(k) + ", " + str(side) + "] must be an item or an earlier cluster (0 .. " +
                str(n + k - 1) + ")");
      joined[side] = static_cast<int>(c);
      if (used[joined[side]]++) invalid("Z joins cluster " + str(joined[side]) + " twice");
    }
    tree[k].left = joined[0] < n ? joined[0] : n - 1 - joined[0];
    tree[k].right = joined[1] < n ? joined[1] : n - 1 - joined[1];
    tree[k].distance = in(k, 2);
  }
  py::array_t<int> ids(n);
  int* out = ids.mutable_data();
  librarycall([&] { cuttree(n, tree.data(), nclusters, out); });
  if (out[0] < 0) outofmemory("the cut's node list");
  return ids;
}

py::tuple kmeans(const py::object& x, const py::object& mask, const py::object& weights, int nclusters,
                 int npass, char method, char metric, int seed) {
  Data data(x, mask, weights);
  checkclusters(nclusters, data.nrows);
  py::array_t<int> ids(data.nrows);
  Doubles centroids({static_cast<py::ssize_t>(nclusters), static_cast<py::ssize_t>(data.ncols)});
  Ints centroidmask({static_cast<py::ssize_t>(nclusters), static_cast<py::ssize_t>(data.ncols)});
  std::vector<double*> crows(nclusters);
  std::vector<int*> cmask(nclusters);
  for (int c = 0; c < nclusters; c++) {
    crows[c] = rowpointer<double>(centroids, c);
    cmask[c] = rowpointer<int>(centroidmask, c);
  }
  double error = 0;
  int nfound = 0, written = 0;
  librarycall([&] {
    set_seed(seed);
    kcluster(nclusters, data.nrows, data.ncols, data.rows.data(), data.mask.data(), data.weight, 0,
             npass, method, metric, ids.mutable_data(), &error, &nfound);
    if (nfound >= 1)
      written = getclustercentroids(nclusters, data.nrows, data.ncols, data.rows.data(),
                                    data.mask.data(), ids.data(), crows.data(), cmask.data(), 0,
                                    method == 'm' ? 'm' : 'a');
  });
  if (nfound < 1 || !written) outofmemory("k-means working memory");
  return py::make_tuple(ids, error, nfound, centroids, centroidmask);
}

// k-medoids on a distance matrix whose rows the caller supplies; nfound as the library gives it.
py::tuple medoids(int n, double** distances, int nclusters, int npass, int seed) {
  checkclusters(nclusters, n);
  py::array_t<int> ids(n);
  int* out = ids.mutable_data();
  double error = 0;
  int nfound = 0;
  librarycall([&] {
    set_seed(seed);
    kmedoids(nclusters, n, distances, npass, out, &error, &nfound);
  });
  if (nfound < 1) outofmemory("k-medoids working memory");
  return py::make_tuple(ids, error, nfound);
}

py::tuple kmedoidsdata(const py::object& x, const py::object& mask, const py::object& weights,
                       char metric, int nclusters, int npass, int seed) {
  Data data(x, mask, weights);
  checkclusters(nclusters, data.nrows);
  if (data.nrows < 2) {  // one item, one cluster: no distance to read
    double* none = nullptr;
    return medoids(data.nrows, &none, nclusters, npass, seed);
  }
  double** matrix = librarycall([&] {
    return distancematrix(data.nrows, data.ncols, data.rows.data(), data.mask.data(), data.weight,
                          metric, 0);
  });
  if (!matrix) outofmemory("the distance matrix");
  struct Owner {
    int n;
    double** m;
    ~Owner() { freedistances(n, m); }
  } owner{data.nrows, matrix};
  return medoids(data.nrows, matrix, nclusters, npass, seed);
}

py::tuple kmedoidsprecomputed(const py::object& d, int nclusters, int npass, int seed) {
  if (py::isinstance<py::array>(d) && py::reinterpret_borrow<py::array>(d).ndim() == 1) {
    const std::unique_ptr<Triangle> triangle = triangleof(d, "the distances in the library's layout");
    return medoids(static_cast<int>(triangle->rows.size()), triangle->rows.data(), nclusters, npass,
                   seed);
  }
  const py::array given = doublearray(d, 2, "X");
  if (given.shape(0) != given.shape(1))
    invalid("X must be a square distance matrix, not " + str(given.shape(0)) + " x " + str(given.shape(1)));
  const int n = checkedsize(given.shape(0), "the number of items of X");
  const Doubles square = contiguousrows(given);
  // Row i of the square matrix holds the distances to items 0 .. i-1 first, as the library reads.
  std::vector<double*> rows(n);
  for (int i = 0; i < n; i++) rows[i] = rowpointer<double>(square, i);
  return medoids(n, rows.data(), nclusters, npass, seed);
}

Doubles weights(const py::object& x, const py::object& mask, const py::object& dimweights, char metric,
                double cutoff, double exponent) {
  Data data(x, mask, dimweights);
  double* result = librarycall([&] {
    return calculate_weights(data.nrows, data.ncols, data.rows.data(), data.mask.data(), data.weight,
                             0, metric, cutoff, exponent);
  });
  std::unique_ptr<double, Free> owner(result);
  if (!result) outofmemory("the weights");
  Doubles out(data.nrows);
  std::copy(result, result + data.nrows, out.mutable_data());
  return out;
}

py::tuple som(const py::object& x, const py::object& mask, const py::object& dimweights, int nxnodes,
              int nynodes, double initrate, int niterations, char metric, int seed) {
  Data data(x, mask, dimweights);
  if (data.nrows < 2) invalid("X must have at least 2 rows");
  if (nxnodes < 1 || nynodes < 1) invalid("nxnodes and nynodes must be at least 1");
  Doubles map({static_cast<py::ssize_t>(nxnodes), static_cast<py::ssize_t>(nynodes),
               static_cast<py::ssize_t>(data.ncols)});
  py::array_t<int> positions({static_cast<py::ssize_t>(data.nrows), py::ssize_t{2}});
  std::vector<double*> nodes(static_cast<std::size_t>(nxnodes) * nynodes);
  std::vector<double**> columns(nxnodes);
  for (int i = 0; i < nxnodes; i++) {
    columns[i] = nodes.data() + static_cast<std::size_t>(i) * nynodes;
    for (int j = 0; j < nynodes; j++) columns[i][j] = nodepointer(map, i, j);
  }
  int* pairs = positions.mutable_data();
  // The map has no failure signal: it writes every position or none.
  std::fill(pairs, pairs + 2 * static_cast<std::size_t>(data.nrows), -1);
  librarycall([&] {
    set_seed(seed);
    somcluster(data.nrows, data.ncols, data.rows.data(), data.mask.data(), data.weight, 0, nxnodes,
               nynodes, initrate, niterations, metric, columns.data(),
               reinterpret_cast<int(*)[2]>(pairs));
  });
  if (pairs[0] < 0) outofmemory("the map's working memory");
  return py::make_tuple(map, positions);
}

py::tuple paretofronts(const py::object& objects) {
  const py::array given = doublearray(objects, 2, "objectives");
  const int n = checkedsize(given.shape(0), "the number of candidates (rows of objectives)");
  const int m = checkedsize(given.shape(1), "the number of objectives (columns of objectives)");
  checkfits(frontrank::footprint(n, m), "the fronts and the domination tables");
  // The sorting reads candidate c's values at c * m onward: the whole array in C order.
  const Doubles objectives = py::module_::import("numpy").attr("ascontiguousarray")(given);
  const std::size_t nwords = frontrank::words(n);
  std::vector<int> dominatorcount(n);
  std::vector<std::uint64_t> dominated(static_cast<std::size_t>(n) * nwords);
  std::vector<double> values(frontrank::valuecount(n, m));
  std::unique_ptr<double[]> fronts(new double[static_cast<std::size_t>(n) * n]);
  std::vector<double> frontsizes(n);
  librarycall([&] {
    frontrank::indsort(n, m, objectives.data(), values.data(), dominatorcount.data(), dominated.data());
    frontrank::fsort(n, dominatorcount.data(), dominated.data(), fronts.get(), frontsizes.data());
  });
  py::array_t<py::ssize_t> front(n);
  auto rank = front.mutable_unchecked<1>();
  py::list members;
  for (int f = 0; f < n && frontsizes[f] > 0; f++) {
    const auto size = static_cast<py::ssize_t>(frontsizes[f]);
    py::array_t<py::ssize_t> list(size);
    for (py::ssize_t r = 0; r < size; r++) {
      const auto c = static_cast<py::ssize_t>(fronts[static_cast<std::size_t>(f) * n + r]);
      list.mutable_at(r) = c;
      rank(c) = f;
    }
    members.append(list);
  }
  return py::make_tuple(front, members);
}

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "The library calls behind partrank; use the functions of partrank itself.";
  using namespace pybind11::literals;
  module.def("pdist", &pdist, "X"_a, "mask"_a, "weights"_a, "metric"_a);
  module.def("linkage", &linkage, "X"_a, "mask"_a, "weights"_a, "metric"_a, "method"_a);
  module.def("linkage_condensed", &linkagecondensed, "X"_a, "method"_a);
  module.def("cut", &cut, "Z"_a, "n_clusters"_a);
  module.def("kmeans", &kmeans, "X"_a, "mask"_a, "weights"_a, "n_clusters"_a, "n_passes"_a,
             "method"_a, "metric"_a, "seed"_a);
  module.def("kmedoids", &kmedoidsdata, "X"_a, "mask"_a, "weights"_a, "metric"_a, "n_clusters"_a,
             "n_passes"_a, "seed"_a);
  module.def("kmedoids_precomputed", &kmedoidsprecomputed, "X"_a, "n_clusters"_a, "n_passes"_a,
             "seed"_a);
  module.def("density_weights", &weights, "X"_a, "mask"_a, "weights"_a, "metric"_a, "cutoff"_a,
             "exponent"_a);
  module.def("som", &som, "X"_a, "mask"_a, "weights"_a, "nxnodes"_a, "nynodes"_a, "init_rate"_a,
             "n_iterations"_a, "metric"_a, "seed"_a);
  module.def("pareto_fronts", &paretofronts, "objectives"_a);
}
