// Plain reference of the plug-ins' results (see the header): the input copied into row pointers
// with a mask of ones and unit weights, set_seed, the partitioning call, the 1-based outputs.
#include "entry_reference.h"

#include <climits>
#include <cmath>
#include <cstddef>

#include "foundation_reference.h"
#include "fronts_reference.h"
#include "partition_reference.h"

namespace reference {

namespace {

// The rows of a column-major input, each reached through its own pointer, with a full mask and
// unit weights.
struct RowMajor {
  // The inner vectors own the cells, and rows and maskrows point into them. They must not be
  // resized, and a copy of the struct would still point at the original's cells.
  std::vector<std::vector<double>> values;
  std::vector<std::vector<int>> present;
  std::vector<double*> rows;
  std::vector<int*> maskrows;
  std::vector<double> weight;

  RowMajor(int nrows, int ncols, const double data[])
      : values(nrows, std::vector<double>(ncols)), present(nrows, std::vector<int>(ncols, 1)),
        rows(nrows), maskrows(nrows), weight(ncols, 1.0) {
    // Column by column: with 2 rows, row 1 of column 2 is data[5].
    for (int j = 0; j < ncols; j++)
      for (int i = 0; i < nrows; i++) values[i][j] = data[i + static_cast<std::size_t>(j) * nrows];
    for (int i = 0; i < nrows; i++) {
      rows[i] = values[i].data();
      maskrows[i] = present[i].data();
    }
  }
};

}  // namespace

int truncate_to_int(double value) {
  // NaN fails both range comparisons below, so without this test it would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return INT_MIN;
  const double t = std::trunc(value);
  // Truncation comes first, so 2147483647.9 still fits and gives 2147483647.
  if (t < -2147483648.0 || t > 2147483647.0) return INT_MIN;
  return static_cast<int>(t);
}

PluginOutputs avgpart(int nrows, int ncols, const double data[], double k, double seed) {
  PluginOutputs out;
  const int nclusters = truncate_to_int(k);
  // A NaN or out-of-range k has become INT_MIN and lands here too. The one centroid row is zeros,
  // not column means, and the generator is not seeded.
  if (nclusters <= 1) {
    out.ids.assign(nrows, 1.0);
    out.centroidrows = 1;
    out.centroidcols = ncols;
    out.centroids.assign(ncols, 0.0);
    return out;
  }
  set_seed(truncate_to_int(seed));
  RowMajor input(nrows, ncols, data);
  std::vector<int> ids(nrows);
  double error;
  int nfound;
  kcluster(nclusters, nrows, ncols, input.rows.data(), input.maskrows.data(), input.weight.data(),
           0, 3, 'a', 'e', ids.data(), &error, &nfound);
  if (nfound < 1) {
    out.error = "error in cluster";
    return out;
  }
  std::vector<std::vector<double>> cvalues(nclusters, std::vector<double>(ncols));
  std::vector<std::vector<int>> cpresent(nclusters, std::vector<int>(ncols));
  std::vector<double*> cdata(nclusters);
  std::vector<int*> cmask(nclusters);
  for (int c = 0; c < nclusters; c++) {
    cdata[c] = cvalues[c].data();
    cmask[c] = cpresent[c].data();
  }
  // Method 'a' allocates nothing and returns 1, so the result is not tested.
  getclustercentroids(nclusters, nrows, ncols, input.rows.data(), input.maskrows.data(), ids.data(),
                      cdata.data(), cmask.data(), 0, 'a');
  for (int i = 0; i < nrows; i++) out.ids.push_back(ids[i] + 1);
  out.centroidrows = nclusters;
  out.centroidcols = ncols;
  // Clusters run fastest, which makes the output column-major.
  for (int j = 0; j < ncols; j++)
    for (int c = 0; c < nclusters; c++) out.centroids.push_back(cvalues[c][j]);
  return out;
}

PluginOutputs reppart(int nrows, int ncols, const double data[], double k, double seed) {
  PluginOutputs out;
  const int nclusters = truncate_to_int(k);
  if (nclusters <= 1) {
    out.ids.assign(nrows, 1.0);
    return out;
  }
  set_seed(truncate_to_int(seed));
  RowMajor input(nrows, ncols, data);
  double** distances = distancematrix(nrows, ncols, input.rows.data(), input.maskrows.data(),
                                      input.weight.data(), 'e', 0);
  // A null matrix can also mean fewer than two rows, so a single row with k of 2 or more ends
  // here.
  if (!distances) {
    out.error = "Error in cluster:distancematrix";
    return out;
  }
  std::vector<int> ids(nrows);
  double error;
  int nfound;
  kmedoids(nclusters, nrows, distances, 3, ids.data(), &error, &nfound);
  // Released before nfound is tested, so both exits below are covered.
  freedistancematrix(distances, nrows);
  if (nfound < 1) {
    out.error = "Error in cluster:kmedoids";
    return out;
  }
  for (int i = 0; i < nrows; i++) out.ids.push_back(ids[i] + 1);
  return out;
}

FrontOutputs frontrank(int ncandidates, int nobjectives, const double objectives[]) {
  FrontOutputs out;
  // Widened first, so that n * n is not computed in int.
  const std::size_t n = static_cast<std::size_t>(ncandidates);
  out.fronts.assign(n * n, 0.0);
  out.frontsizes.assign(n, 0.0);
  // The five-argument overload does the ranking and fills both arrays, which must already have
  // their full size.
  frontrank(ncandidates, nobjectives, objectives, out.fronts.data(), out.frontsizes.data());
  return out;
}

}  // namespace reference
