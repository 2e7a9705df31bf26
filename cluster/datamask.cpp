// A data matrix allocated together with its mask matrix, every row an allocation of its own.
// Either both matrices are complete or nothing stays allocated.
#include "internal.h"

namespace cluster {

int makedatamask(int nrows, int ncols, double*** pdata, int*** pmask) {
  if (nrows < 0 || ncols < 0) return 0;
  double** data = allocatearray<double*>(nrows);
  if (!data) return 0;
  int** mask = allocatearray<int*>(nrows);
  if (!mask) {
    release(data);
    return 0;
  }
  int r = 0;
  for (; r < nrows; r++) {
    data[r] = allocatearray<double>(ncols);
    if (!data[r]) break;
    mask[r] = allocatearray<int>(ncols);
    if (!mask[r]) {
      release(data[r]);
      break;
    }
  }
  if (r == nrows) {
    *pdata = data;
    *pmask = mask;
    return 1;
  }
  *pdata = nullptr;
  *pmask = nullptr;
  for (int i = 0; i < r; i++) {
    release(data[i]);
    release(mask[i]);
  }
  release(mask);
  release(data);
  return 0;
}

void freedatamask(int nrows, double** data, int** mask) {
  for (int r = 0; r < nrows; r++) {
    release(mask[r]);
    release(data[r]);
  }
  release(mask);
  release(data);
}

}  // namespace cluster
