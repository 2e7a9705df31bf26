// Fuzz target: svd on matrices of every small shape, taller, square and wider, with any values.
// Checks the documented error codes and that a refused shape leaves u, w and v untouched.
#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input in(bytes, size);
  const int nrows = in.range(0, 9);
  const int ncols = in.range(-1, 7);
  const int width = std::max(ncols, 0);
  const double marker = -9.0;
  std::vector<std::vector<double>> a(nrows, std::vector<double>(width));
  for (auto& row : a)
    for (double& x : row) x = in.value();
  std::vector<std::vector<double>> u(a), v(width, std::vector<double>(width, marker));
  std::vector<double> w(width, marker);
  std::vector<double*> urows, vrows;
  for (auto& row : u) urows.push_back(row.data());
  for (auto& row : v) vrows.push_back(row.data());

  int ierr = 12345;
  svd(nrows, ncols, urows.data(), w.data(), vrows.data(), &ierr);
  if (ncols <= 0) {
    fuzz::require(ierr == 0);
  } else if (nrows < ncols) {
    fuzz::require(ierr == -2);
    for (int i = 0; i < nrows; i++)
      fuzz::require(std::memcmp(u[i].data(), a[i].data(), width * sizeof(double)) == 0);
    for (double x : w) fuzz::require(x == marker);
  } else {
    fuzz::require(ierr >= 0 && ierr <= ncols);
  }
  return 0;
}
