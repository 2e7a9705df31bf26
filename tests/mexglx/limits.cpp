// The library called directly with working sizes past 32 bits: the inputs stay small because
// every row pointer of the data (and of the mask) points to the same row, yet a call that sizes
// scratch memory from rows x columns must end in its failure signal, not in a short allocation
// that it then overruns. Only the 32-bit build can reach these sizes with an int shape.
#include <vector>

#include "cases.h"
#include "cluster.h"

namespace mexglx {

void runlimits() {
  if (sizeof(void*) != 4) return;
  // kcluster's copy of the items for its full-mask, unit-weight Euclidean loop: 2^20 items of
  // 2^12 dimensions are 2^32 doubles.
  const int nrows = 1 << 20, ncols = 1 << 12;
  std::vector<double> row(ncols, 0.0), weight(ncols, 1.0);
  std::vector<int> ones(ncols, 1), ids(nrows, 0);
  std::vector<double*> data(nrows, row.data());
  std::vector<int*> mask(nrows, ones.data());
  double error = -7.0;
  int nfound = -7;
  kcluster(2, nrows, ncols, data.data(), mask.data(), weight.data(), 0, 1, 'a', 'e', ids.data(),
           &error, &nfound);
  check(nfound == -1 && error == -7.0 && ids == std::vector<int>(nrows, 0),
        "kcluster on 2^20 rows of 2^12 shared values reports exhausted memory",
        "nfound " + std::to_string(nfound));
}

}  // namespace mexglx
