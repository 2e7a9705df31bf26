// k-means and k-medians (kcluster): the alternation of centroids and nearest-centroid moves,
// restarted from random partitions; the best partition is kept up to a renumbering of clusters.
// Within one sweep the centroids stay fixed while the member counts follow every move, so an item
// moves only to a strictly nearer centroid and never out of a cluster it is alone in: no cluster
// becomes empty.
#include <cstring>

#include "internal.h"

namespace cluster {
namespace {

constexpr double kNoValue = 1.7976931348623157e308;

// The distances from one item to every centroid, for a whole sweep. prepare() runs once after the
// centroids are computed; row(i, out) fills out[j] with the measure of item i against centroid j.
class CentroidDistances {
 public:
  CentroidDistances(DistanceMeasure measure, int nclusters, int nrows, int ncols, double** data,
                    int** mask, const double weight[], int transpose, double** cdata, int** cmask,
                    double* columns)
      : measure_(measure), nclusters_(nclusters), ndims_(transpose ? nrows : ncols), data_(data),
        mask_(mask), weight_(weight), transpose_(transpose), cdata_(cdata), cmask_(cmask),
        columns_(columns) {}

  // True when the plain Euclidean loop over rows with every value present and unit weights may be
  // replaced by the loop vectorised across centroids. That loop gives the same bits: each
  // distance is still summed in dimension order, 1.0 * t * t is t * t exactly, and the sum of
  // ndims unit weights is ndims exactly.
  static bool unitfull(DistanceMeasure measure, int nrows, int ncols, int** mask,
                       const double weight[], int transpose) {
    if (measure != euclid || transpose || ncols < 1) return false;
    for (int d = 0; d < ncols; d++)
      if (weight[d] != 1.0) return false;
    for (int r = 0; r < nrows; r++)
      for (int d = 0; d < ncols; d++)
        if (!mask[r][d]) return false;
    return true;
  }

  // With a full data mask a centroid row is either wholly present (the cluster has members) or
  // wholly missing (distance 0 to everything): its first mask cell tells which.
  void prepare() {
    if (!columns_) return;
    for (int j = 0; j < nclusters_; j++)
      for (int d = 0; d < ndims_; d++) columns_[static_cast<std::size_t>(d) * nclusters_ + j] = cdata_[j][d];
  }

  void row(int i, double out[]) const {
    if (!columns_) {
      for (int j = 0; j < nclusters_; j++)
        out[j] = measure_(ndims_, data_, cdata_, mask_, cmask_, weight_, i, j, transpose_);
      return;
    }
    for (int j = 0; j < nclusters_; j++) out[j] = 0.0;
    const double* x = data_[i];
    for (int d = 0; d < ndims_; d++) {
      const double xd = x[d];
      const double* c = columns_ + static_cast<std::size_t>(d) * nclusters_;
      for (int j = 0; j < nclusters_; j++) {
        const double term = xd - c[j];
        out[j] += term * term;
      }
    }
    for (int j = 0; j < nclusters_; j++) out[j] = cmask_[j][0] ? out[j] / ndims_ : 0.0;
  }

 private:
  DistanceMeasure measure_;
  int nclusters_, ndims_;
  double** data_;
  int** mask_;
  const double* weight_;
  int transpose_;
  double** cdata_;
  int** cmask_;
  double* columns_;  // centroid values by dimension, then cluster; null on the general path
};

// One reassignment sweep over the working partition; returns the total distance.
double sweep(int nitems, int nclusters, const CentroidDistances& distances, int work[],
             int counts[], double dist[]) {
  double total = 0.0;
  for (int i = 0; i < nitems; i++) {
    const int c = work[i];
    if (counts[c] == 1) continue;
    distances.row(i, dist);
    double best = dist[c];
    for (int j = 0; j < nclusters; j++) {
      if (j == c || !(dist[j] < best)) continue;
      counts[work[i]]--;
      work[i] = j;
      counts[j]++;
      best = dist[j];
    }
    total += best;
  }
  return total;
}

// Whether the partition work equals best up to a renumbering, read in the direction best -> work.
bool samepartition(int nitems, int nclusters, const int best[], const int work[], int table[]) {
  for (int j = 0; j < nclusters; j++) table[j] = -1;
  for (int i = 0; i < nitems; i++) {
    const int b = best[i];
    if (table[b] == -1)
      table[b] = work[i];
    else if (table[b] != work[i])
      return false;
  }
  return true;
}

bool inrange(int nitems, int nclusters, const int ids[]) {
  for (int i = 0; i < nitems; i++)
    if (ids[i] < 0 || ids[i] >= nclusters) return false;
  return true;
}

}  // namespace
}  // namespace cluster

void kcluster(int nclusters, int nrows, int ncols, double** data, int** mask,
              const double weight[], int transpose, int npass, char method, char metric,
              int ids[], double* error, int* nfound) {
  using namespace cluster;
  const int nitems = transpose ? ncols : nrows;
  const int ndims = transpose ? nrows : ncols;
  if (nclusters > nitems || nclusters < 1 || (npass == 0 && !inrange(nitems, nclusters, ids))) {
    *nfound = 0;
    return;
  }
  *nfound = -1;

  Scratch<int> counts(nclusters);
  if (!counts) return;
  Scratch<int> ownwork = scratchif<int>(npass > 1, nitems);
  Scratch<int> table = scratchif<int>(npass > 1, nclusters);
  if (npass > 1 && (!ownwork || !table)) return;
  int* const work = npass > 1 ? ownwork.get() : ids;
  double** cdata;
  int** cmask;
  if (!makedatamask(transpose ? ndims : nclusters, transpose ? nclusters : ndims, &cdata, &cmask))
    return;
  const int crows = transpose ? ndims : nclusters;
  const DistanceMeasure measure = setmetric(metric);
  const bool unitfull = CentroidDistances::unitfull(measure, nrows, ncols, mask, weight, transpose);
  Scratch<double> scratch = scratchif<double>(method == 'm', nitems);
  Scratch<int> saved(nitems);
  Scratch<double> dist(nclusters);
  Scratch<double> columns =
      scratchif<double>(unitfull, static_cast<std::size_t>(nclusters) * ndims);
  if ((method == 'm' && !scratch) || !saved || !dist || (unitfull && !columns)) {
    freedatamask(crows, cdata, cmask);
    return;
  }
  CentroidDistances distances(measure, nclusters, nrows, ncols, data, mask, weight,
                                    transpose, cdata, cmask, unitfull ? columns.get() : nullptr);

  *error = kNoValue;
  *nfound = 1;
  const int passes = npass > 1 ? npass : 1;
  for (int pass = 0; pass < passes; pass++) {
    if (npass != 0) randomassign(nclusters, nitems, work);
    for (int j = 0; j < nclusters; j++) counts[j] = 0;
    for (int i = 0; i < nitems; i++) counts[work[i]]++;

    int period = 10;
    double previous = kNoValue;
    double total = 0.0;
    for (int t = 0;; t++) {
      if (t % period == 0) {
        std::memcpy(saved.get(), work, sizeof(int) * nitems);
        if (period <= 1073741822) period *= 2;
      }
      if (method == 'm')
        getclustermedians(nclusters, nrows, ncols, data, mask, work, cdata, cmask, transpose,
                          scratch.get());
      else
        getclustermeans(nclusters, nrows, ncols, data, mask, work, cdata, cmask, transpose);
      distances.prepare();
      total = sweep(nitems, nclusters, distances, work, counts.get(), dist.get());
      if (total >= previous) break;
      if (std::memcmp(saved.get(), work, sizeof(int) * nitems) == 0) break;
      previous = total;
    }

    if (npass <= 1) {
      *error = total;
    } else if (pass == 0) {
      std::memcpy(ids, work, sizeof(int) * nitems);
      *error = total;
    } else if (samepartition(nitems, nclusters, ids, work, table.get())) {
      (*nfound)++;
    } else if (total < *error) {
      std::memcpy(ids, work, sizeof(int) * nitems);
      *error = total;
      *nfound = 1;
    }
  }
  freedatamask(crows, cdata, cmask);
}
