// Random inputs for the cross-checks of the library against the plain reference: values with
// ties, infinities, NaN and signed zeros, masks, weights, data tables held by row pointers, exact
// comparison of doubles (any NaN equal to any NaN) and a reporter that shows only the first few
// disagreements. Test-only.
#ifndef CLUSTER_TESTS_REFERENCE_RANDOM_INPUTS_H
#define CLUSTER_TESTS_REFERENCE_RANDOM_INPUTS_H

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../testing.h"

namespace crosscheck {

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- exact comparison -------------------------------------------------------------------------

using testing_support::same_bits;

inline std::string show(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (%a)", v, v);
  return text;
}

inline std::string show(const std::vector<double>& v) {
  std::string s = "(";
  for (std::size_t k = 0; k < v.size(); k++) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%.17g", k ? ", " : "", v[k]);
    s += text;
  }
  return s + ")";
}

template <class T>
inline std::string show_ints(const std::vector<T>& v) {
  std::ostringstream s;
  s << "(";
  for (std::size_t k = 0; k < v.size(); k++) s << (k ? ", " : "") << v[k];
  s << ")";
  return s.str();
}

// Reports at most a few disagreements per test, each with its input, so one fault does not
// flood the log; counts the rest.
class Failures {
 public:
  ~Failures() {
    if (count_ > kShown) ADD_FAILURE() << count_ << " disagreements in all";
  }
  void report(const std::string& what) {
    if (++count_ <= kShown) ADD_FAILURE() << what;
  }

 private:
  static constexpr int kShown = 4;
  int count_ = 0;
};

// ---- random inputs ----------------------------------------------------------------------------

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  // Uniform in lo .. hi, both included.
  int integer(int lo, int hi) {
    const std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo + 1);
    return static_cast<int>(lo + static_cast<std::int64_t>(engine_() % range));
  }
  double real() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }
  bool chance(double p) { return real() < p; }

 private:
  std::mt19937_64 engine_;
};

enum class Values { kSmallIntegers, kReals, kWideScale, kInfinities, kNaNs, kSignedZeros };
enum class Masks { kOnes, kNonzero, kSomeMissing, kMostlyMissing };
enum class Weights { kOnes, kSmallIntegers, kPositive, kAny };

inline const char* name(Values v) {
  switch (v) {
    case Values::kSmallIntegers: return "small integers";
    case Values::kReals: return "reals";
    case Values::kWideScale: return "wide scale";
    case Values::kInfinities: return "with infinities";
    case Values::kNaNs: return "with NaN";
    case Values::kSignedZeros: return "signed zeros";
  }
  return "";
}

inline double draw_value(Random& r, Values kind) {
  switch (kind) {
    case Values::kSmallIntegers:
      return r.integer(-3, 3);
    case Values::kReals:
      return r.chance(0.2) ? r.integer(-5, 5) : (r.real() * 2 - 1) * 10;
    case Values::kWideScale:
      return std::ldexp(r.real() * 2 - 1, r.integer(-1000, 1020));
    case Values::kInfinities:
      if (r.chance(0.12)) return r.chance(0.5) ? kInf : -kInf;
      return r.integer(-4, 4) + (r.chance(0.5) ? r.real() : 0.0);
    case Values::kNaNs:
      if (r.chance(0.1)) return kNaN;
      if (r.chance(0.08)) return r.chance(0.5) ? kInf : -kInf;
      return r.integer(-4, 4);
    case Values::kSignedZeros: {
      static const double kSet[] = {0.0, -0.0, 0.0, -0.0, 1.0, -1.0, 2.0};
      return kSet[r.integer(0, 6)];
    }
  }
  return 0;
}

// What sits behind a mask of 0: never read, so anything at all.
inline double garbage(Random& r) {
  switch (r.integer(0, 4)) {
    case 0: return kNaN;
    case 1: return kInf;
    case 2: return -kInf;
    case 3: return 1e308;
    default: return r.real() * 1e6;
  }
}

inline int draw_mask(Random& r, Masks kind) {
  static const int kPresent[] = {1, -1, 7, INT_MIN, INT_MAX, 2};
  switch (kind) {
    case Masks::kOnes: return 1;
    case Masks::kNonzero: return kPresent[r.integer(0, 5)];
    case Masks::kSomeMissing: return r.chance(0.25) ? 0 : kPresent[r.integer(0, 5)];
    case Masks::kMostlyMissing: return r.chance(0.7) ? 0 : 1;
  }
  return 1;
}

inline double draw_weight(Random& r, Weights kind) {
  switch (kind) {
    case Weights::kOnes: return 1.0;
    case Weights::kSmallIntegers: return r.integer(-2, 2);
    case Weights::kPositive: return r.real() * 3;
    case Weights::kAny: return r.chance(0.2) ? 0.0 : (r.real() * 2 - 1) * 4;
  }
  return 1.0;
}

// A data matrix and its mask, each row an allocation of its own (so that reading past a row is
// an address error under the sanitizer), reached through row pointers.
struct Table {
  int nrows = 0, ncols = 0;
  std::vector<std::vector<double>> values;
  std::vector<std::vector<int>> present;
  std::vector<double*> rows;
  std::vector<int*> maskrows;

  Table() = default;
  Table(int r, int c) : nrows(r), ncols(c), values(r, std::vector<double>(c)),
                        present(r, std::vector<int>(c, 1)), rows(r), maskrows(r) {
    for (int i = 0; i < r; i++) {
      rows[i] = values[i].data();
      maskrows[i] = present[i].data();
    }
  }
  Table(Table&&) = default;
  Table& operator=(Table&&) = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  double** data() { return rows.data(); }
  int** mask() { return maskrows.data(); }
  double& value(int item, int dim, int transpose) {
    return transpose ? values[dim][item] : values[item][dim];
  }
  int& mask_at(int item, int dim, int transpose) {
    return transpose ? present[dim][item] : present[item][dim];
  }
};

// nitems items of ndims dimensions, laid out for the transpose flag.
inline Table make_items(Random& r, int nitems, int ndims, int transpose, Values values,
                        Masks masks) {
  Table t = transpose ? Table(ndims, nitems) : Table(nitems, ndims);
  for (int k = 0; k < nitems; k++)
    for (int d = 0; d < ndims; d++) {
      int& m = t.mask_at(k, d, transpose);
      m = draw_mask(r, masks);
      t.value(k, d, transpose) = m ? draw_value(r, values) : garbage(r);
    }
  // Now and then an item with one value throughout, or a multiple of the item before it, so that
  // the zero-variance and perfect-correlation cases come up.
  if (nitems >= 2 && r.chance(0.15)) {
    const double c = draw_value(r, Values::kSmallIntegers);
    for (int d = 0; d < ndims; d++)
      if (t.mask_at(0, d, transpose)) t.value(0, d, transpose) = c;
  }
  if (nitems >= 2 && r.chance(0.15)) {
    const double f = r.integer(-3, 3);
    for (int d = 0; d < ndims; d++)
      if (t.mask_at(1, d, transpose) && t.mask_at(0, d, transpose))
        t.value(1, d, transpose) = f * t.value(0, d, transpose);
  }
  return t;
}

inline std::vector<double> make_weights(Random& r, int ndims, Weights kind) {
  std::vector<double> w(ndims);
  for (double& x : w) x = draw_weight(r, kind);
  return w;
}

template <class E>
inline E pick(Random& r, std::initializer_list<E> choices) {
  return *(choices.begin() + r.integer(0, static_cast<int>(choices.size()) - 1));
}

}  // namespace crosscheck

#endif
