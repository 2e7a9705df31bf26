// Fuzz target: getclustercentroids, mean, median and sort. Cluster numbers may lie outside the
// clusters, the method letter may be unknown; the centroid matrices are filled with a marker so
// that a call that fails can be seen to have written nothing.
#include <cmath>

#include "input.h"

namespace {

void centroids(fuzz::Input& in) {
  fuzz::Data d(in, 7, 7);
  const int nitems = d.nitems();
  const int nclusters = in.range(-1, 5);
  std::vector<int> clusterid(nitems);
  bool valid = nclusters >= 0;
  for (int& id : clusterid) {
    id = in.range(-1, nclusters < 1 ? 0 : nclusters);
    valid = valid && id >= 0 && id < nclusters;
  }
  const char method = in.letter("am");
  valid = valid && (method == 'a' || method == 'm');

  // Oriented like the data: nclusters rows of ndims, or ndims rows of nclusters.
  const int crows = d.transpose ? d.ndims() : std::max(nclusters, 0);
  const int ccols = d.transpose ? std::max(nclusters, 0) : d.ndims();
  const double marker = -12345.0;
  std::vector<std::vector<double>> cvalues(crows, std::vector<double>(ccols, marker));
  std::vector<std::vector<int>> cpresent(crows, std::vector<int>(ccols, 7));
  std::vector<double*> crowp;
  std::vector<int*> cmaskp;
  for (int i = 0; i < crows; i++) {
    crowp.push_back(cvalues[i].data());
    cmaskp.push_back(cpresent[i].data());
  }
  const int result = getclustercentroids(nclusters, d.nrows, d.ncols, d.data(), d.mask(),
                                         clusterid.data(), crowp.data(), cmaskp.data(),
                                         d.transpose, method);
  fuzz::require(result == (valid ? 1 : 0));
  for (int i = 0; i < crows; i++)
    for (int j = 0; j < ccols; j++) {
      if (result) {
        fuzz::require(cpresent[i][j] == 0 || cpresent[i][j] == 1);
        if (!cpresent[i][j]) fuzz::require(cvalues[i][j] == 0.0);
      } else {
        fuzz::require(cvalues[i][j] == marker && cpresent[i][j] == 7);
      }
    }
}

void averages(fuzz::Input& in) {
  const int n = in.range(-2, 12);
  std::vector<double> x(std::max(n, 0));
  for (double& v : x) v = in.value();
  (void)mean(n, x.data());
  (void)median(n, x.data());

  std::vector<int> index(x.size(), -1);
  sort(n, x.data(), index.data());
  if (n <= 0) return;
  std::vector<bool> seen(n, false);
  for (int i = 0; i < n; i++) {
    fuzz::require(index[i] >= 0 && index[i] < n && !seen[index[i]]);
    seen[index[i]] = true;
    if (i > 0) {
      const double a = x[index[i - 1]], b = x[index[i]];
      fuzz::require(std::isnan(b) || (!std::isnan(a) && a <= b));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input in(bytes, size);
  centroids(in);
  averages(in);
  return 0;
}
