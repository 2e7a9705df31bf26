// Fuzz target: distancematrix and calculate_weights over every metric, mask and weight form, both
// orientations. Checks the documented results: a matrix exactly when there are two items or
// more, a weight array for every item count, every weight of an item alone 1.
#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input in(bytes, size);
  fuzz::Data d(in, 8, 8);
  const int nitems = d.nitems();

  const char metric = in.letter(fuzz::kMetrics);
  double** matrix = distancematrix(d.nrows, d.ncols, d.data(), d.mask(), d.weight.data(), metric,
                                   d.transpose);
  fuzz::require((matrix != nullptr) == (nitems >= 2));
  fuzz::free_distance_matrix(matrix, nitems);

  const char wmetric = in.letter(fuzz::kMetrics);
  const double cutoff = in.value();
  const double exponent = in.value();
  double* weights = calculate_weights(d.nrows, d.ncols, d.data(), d.mask(), d.weight.data(),
                                      d.transpose, wmetric, cutoff, exponent);
  fuzz::require(weights != nullptr);
  if (nitems == 1) fuzz::require(weights[0] == 1.0);
  std::free(weights);
  return 0;
}
