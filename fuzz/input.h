// Reads the fuzzer's bytes as the arguments of library calls. Every read is total: once the bytes
// run out each read gives its smallest choice, so every input, however short, is a valid call.
// Sizes are bounded by the caller of each read, so no input can make a call slow by its size.
#ifndef CLUSTER_FUZZ_INPUT_H
#define CLUSTER_FUZZ_INPUT_H

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "cluster.h"

namespace fuzz {

// A broken promise of the library's contract: abort, so that libFuzzer keeps the input.
inline void require(bool holds) {
  if (!holds) std::abort();
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool flag() { return byte() & 1; }

  // An int in lo .. hi (hi - lo below 65536).
  int range(int lo, int hi) {
    const unsigned span = static_cast<unsigned>(hi - lo) + 1;
    const unsigned raw = span > 256 ? byte() | static_cast<unsigned>(byte()) << 8 : byte();
    return lo + static_cast<int>(raw % span);
  }

  // Mostly lo .. hi, sometimes one of the extreme ints.
  int count(int lo, int hi) {
    static const int extremes[] = {INT_MIN, INT_MIN + 1, -1000000, 1000000, INT_MAX - 1, INT_MAX};
    constexpr int nextremes = sizeof extremes / sizeof extremes[0];
    const std::uint8_t b = byte();
    if (b >= 256 - nextremes) return extremes[b - (256 - nextremes)];
    return lo + b % (hi - lo + 1);
  }

  // A double: small integers (so that ties happen), the values at the edges of the format, or
  // any bit pattern at all.
  double value() {
    static const double table[] = {
        0.0, -0.0, 1.0, -1.0, 2.0, 3.0, 0.5, -2.5, 10.0, 1e-300, -1e-300, 1e300, -1e300,
        DBL_MAX, -DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), 1e154, 1.5e-154};
    constexpr int ntable = sizeof table / sizeof table[0];
    const std::uint8_t b = byte();
    if (b < 128) return static_cast<double>(b % 8);
    if (b < 128 + 2 * ntable) return table[(b - 128) % ntable];
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; i++) bits = bits << 8 | byte();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

  // One of the letters a function knows, or now and then any char at all.
  char letter(const char* known) {
    const std::uint8_t b = byte();
    const std::size_t n = std::strlen(known);
    if (b < 224) return known[b % n];
    return static_cast<char>(byte());
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The letters of every metric, plus one that is none of them.
constexpr const char* kMetrics = "ebcauxskz";

// A data matrix with its mask and weights, held by row pointers as the library expects. The
// shape is 0 .. maxrows by 0 .. maxcols; masks and weights come in the forms that choose the
// library's loops (all present, unit weights) as well as arbitrary ones (missing values, mask
// entries other than 0 and 1, zero and negative weights).
struct Data {
  int nrows = 0, ncols = 0, transpose = 0;
  std::vector<std::vector<double>> values;
  std::vector<std::vector<int>> present;
  std::vector<double*> rows;
  std::vector<int*> maskrows;
  std::vector<double> weight;

  Data(Input& in, int maxrows, int maxcols) {
    nrows = in.range(0, maxrows);
    ncols = in.range(0, maxcols);
    transpose = in.flag();
    values.assign(nrows, std::vector<double>(ncols));
    present.assign(nrows, std::vector<int>(ncols, 1));
    for (auto& row : values)
      for (double& v : row) v = in.value();
    const int maskform = in.range(0, 3);  // 0 all present, 1 mixed, 2 none, 3 any int
    for (auto& row : present)
      for (int& m : row) {
        if (maskform == 1) m = in.flag();
        if (maskform == 2) m = 0;
        if (maskform == 3) m = in.range(-2, 2);
      }
    weight.assign(ndims(), 1.0);
    if (in.flag())
      for (double& w : weight) w = in.value();
    for (int i = 0; i < nrows; i++) {
      rows.push_back(values[i].data());
      maskrows.push_back(present[i].data());
    }
  }
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  int nitems() const { return transpose ? ncols : nrows; }
  int ndims() const { return transpose ? nrows : ncols; }
  double** data() { return rows.data(); }
  int** mask() { return maskrows.data(); }
};

// A ragged lower triangle of nitems items, entries from the fuzzer.
struct Triangle {
  std::vector<std::vector<double>> entries;
  std::vector<double*> rows;

  Triangle(Input& in, int nitems) : entries(nitems), rows(nitems, nullptr) {
    for (int i = 1; i < nitems; i++) {
      entries[i].resize(i);
      for (double& d : entries[i]) d = in.value();
      rows[i] = entries[i].data();
    }
  }
  double** get() { return rows.data(); }
};

// Frees a distance matrix of nitems items as its owner must.
inline void free_distance_matrix(double** matrix, int nitems) {
  if (!matrix) return;
  for (int i = 1; i < nitems; i++) std::free(matrix[i]);
  std::free(matrix);
}

}  // namespace fuzz

#endif
