// Ordering an index array by the values it points to, and 0-based ranks with ties averaged.
// The comparison is a strict weak ordering even with NaN (NaN after every number, NaN equal to
// NaN), so qsort stays within the array whatever the values are.
#include <cmath>
#include <cstdlib>

#include "internal.h"

namespace cluster {
namespace {

// The values that the running sort orders; compare reads them through it. Each thread sorts with
// its own, so the threads of one call can rank at once. The one-thread build keeps a plain
// variable: thread-local storage would make the 32-bit plug-ins need the dynamic loader's TLS.
#ifdef CLUSTER_SINGLE_THREAD
const double* sortdata = nullptr;
#else
thread_local const double* sortdata = nullptr;
#endif

}  // namespace

int compare(const void* a, const void* b) {
  const double x = sortdata[*static_cast<const int*>(a)];
  const double y = sortdata[*static_cast<const int*>(b)];
  if (x < y) return -1;
  if (x > y) return 1;
  const bool xnan = std::isnan(x), ynan = std::isnan(y);
  return xnan == ynan ? 0 : (xnan ? 1 : -1);
}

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
  cluster::sortdata = values;
  for (int k = 0; k < n; k++) index[k] = k;
  std::qsort(index, static_cast<std::size_t>(n), sizeof(int), cluster::compare);
}
