// Ordering an index array by the values it points to, and 0-based ranks with ties averaged.
// The comparison is a strict weak ordering even with NaN (NaN after every number, NaN equal to
// NaN), so the C library's sort stays within the array whatever the values are.
#include <cmath>
#include <cstdlib>

#include "internal.h"

namespace cluster {

int compare(const double values[], int a, int b) {
  const double x = values[a], y = values[b];
  if (x < y) return -1;
  if (x > y) return 1;
  const bool xnan = std::isnan(x), ynan = std::isnan(y);
  return xnan == ynan ? 0 : (xnan ? 1 : -1);
}

namespace {

// The comparison of two entries of the index array being sorted. The values go to it with the
// call (qsort_r), so that threads may sort at once. The one-thread build (the 32-bit plug-ins,
// whose C library has no qsort_r) reaches them through a process-wide pointer instead.
#ifdef CLUSTER_SINGLE_THREAD
const double* sortdata = nullptr;

int compareindices(const void* a, const void* b) {
  return compare(sortdata, *static_cast<const int*>(a), *static_cast<const int*>(b));
}
#else
int compareindices(const void* a, const void* b, void* values) {
  return compare(static_cast<const double*>(values), *static_cast<const int*>(a),
                 *static_cast<const int*>(b));
}
#endif

}  // namespace

double* getrank(int n, const double values[]) {
  if (n < 1) return nullptr;
  Scratch<double> rank(n);
  if (!rank) return nullptr;
  Scratch<int> index(n);
  if (!index) return nullptr;
  sort(n, values, index.get());
  // Position p of the ascending order has rank p; each tie group i .. j-1 (values exactly equal
  // to the value at i) shares the mean of its positions.
  int i = 0;
  while (i < n) {
    const double value = values[index[i]];
    int j = i + 1;
    while (j < n && values[index[j]] == value) j++;
    const double mean_position = i + 0.5 * (j - i - 1);
    for (int p = i; p < j; p++) rank[index[p]] = mean_position;
    i = j;
  }
  return rank.take();
}

}  // namespace cluster

void sort(int n, const double values[], int index[]) {
  if (n <= 0) return;
  for (int k = 0; k < n; k++) index[k] = k;
#ifdef CLUSTER_SINGLE_THREAD
  cluster::sortdata = values;
  std::qsort(index, static_cast<std::size_t>(n), sizeof(int), cluster::compareindices);
#else
  qsort_r(index, static_cast<std::size_t>(n), sizeof(int), cluster::compareindices,
          const_cast<double*>(values));
#endif
}
