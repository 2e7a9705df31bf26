// The mean of an array, and its median by in-place selection (Hoare's partitioning around a
// median-of-three pivot). The permutation that median leaves behind is part of its contract, so
// every step below is fixed: the pivot choice, the scans, and how the range narrows.
#include "internal.h"

double mean(int n, const double x[]) {
  double result = 0.0;
  for (int i = 0; i < n; i++) result += x[i];
  return result / n;
}

double median(int n, double x[]) {
  if (n < 1) return 0.0;
  if (n == 1) return x[0];
  if (n == 2) return (x[0] + x[1]) * 0.5;
  const int hr = n / 2;
  const int lr = hr - 1;
  const bool even = (n == 2 * hr);
  int lo = 0;
  int hi = n - 1;
  // Invariant: lo <= lr (lo <= hr for odd n) and hi >= hr, so the target ranks stay in lo .. hi.
  do {
    const int mid = (lo + hi) / 2;
    const double a = x[lo] > x[hi] ? x[hi] : x[lo];
    const double b = x[lo] > x[hi] ? x[lo] : x[hi];
    const double pivot = x[mid] > b ? b : (a > x[mid] ? a : x[mid]);

    int up = lo;
    int down = hi;
    for (;;) {
      while (x[up] < pivot) up++;
      while (x[down] > pivot) down--;
      if (down <= up) break;
      const double t = x[up];
      x[up] = x[down];
      x[down] = t;
      up++;
      down--;
      if (down < up) break;
    }

    if (!even) {
      if (down < hr) lo = up;
      if (up > hr) hi = down;
      if (up == hr && down == hr) return pivot;
    } else {
      if (down == lr && up == hr) {
        double largest = x[lo];
        for (int i = lo + 1; i <= lr; i++)
          if (x[i] > largest) largest = x[i];
        double smallest = x[hr];
        for (int i = hr + 1; i <= hi; i++)
          if (x[i] < smallest) smallest = x[i];
        return (largest + smallest) * 0.5;
      }
      if (down < lr) lo = up;
      if (up > hr) hi = down;
      if (up == down) {
        if (up == lr) lo = lr;
        if (down == hr) hi = hr;
      }
    }
  } while (lo < hi - 1);

  if (even) return (x[lr] + x[hr]) * 0.5;
  if (x[lo] > x[hi]) {
    const double t = x[lo];
    x[lo] = x[hi];
    x[hi] = t;
  }
  return x[hr];
}
