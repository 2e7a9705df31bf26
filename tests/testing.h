// Shared fixtures of the unit tests: a data matrix with its mask held by row pointers, exact
// comparison of doubles, an environment setting for one scope (the thread count), and the
// allocation-failure sweep.
#ifndef CLUSTER_TESTS_TESTING_H
#define CLUSTER_TESTS_TESTING_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal.h"

namespace testing_support {

// nrows x ncols doubles and a mask, each row reached through its own pointer as the library
// expects. A mask built from values marks every NaN-free cell present unless told otherwise.
struct Matrix {
  int nrows = 0, ncols = 0;
  std::vector<std::vector<double>> values;
  std::vector<std::vector<int>> present;
  std::vector<double*> rows;
  std::vector<int*> maskrows;

  Matrix(int r, int c, const std::vector<double>& v = {}, const std::vector<int>& m = {})
      : nrows(r), ncols(c), values(r, std::vector<double>(c, 0.0)), present(r, std::vector<int>(c, 1)) {
    for (int i = 0; i < r; i++)
      for (int j = 0; j < c; j++) {
        if (!v.empty()) values[i][j] = v[i * c + j];
        if (!m.empty()) present[i][j] = m[i * c + j];
      }
    rebind();
  }
  Matrix(const Matrix& other) : nrows(other.nrows), ncols(other.ncols), values(other.values), present(other.present) { rebind(); }
  Matrix& operator=(const Matrix&) = delete;

  void rebind() {
    rows.resize(nrows);
    maskrows.resize(nrows);
    for (int i = 0; i < nrows; i++) {
      rows[i] = values[i].data();
      maskrows[i] = present[i].data();
    }
  }
  double** data() { return rows.data(); }
  int** mask() { return maskrows.data(); }
  Matrix transposed() const {
    Matrix t(ncols, nrows);
    for (int i = 0; i < nrows; i++)
      for (int j = 0; j < ncols; j++) {
        t.values[j][i] = values[i][j];
        t.present[j][i] = present[i][j];
      }
    return t;
  }
};

// Bitwise equality of doubles (every NaN equal to every NaN).
inline bool same_bits(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  std::uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// Frees a distance matrix the library returned (release is free that keeps the hook's count).
inline void free_distance_matrix(double** matrix, int nitems) {
  if (!matrix) return;
  for (int i = 1; i < nitems; i++) cluster::release(matrix[i]);
  cluster::release(matrix);
}

// Sets (or with null unsets) an environment variable for the life of a scope, such as the
// thread count CLUSTER_NUM_THREADS that the library reads at every call.
class Setting {
 public:
  Setting(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~Setting() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Counts the allocations that call() makes when nothing fails, then fails each of them in turn.
// failed() must check the call's failure signal (it runs after the failing call); after every
// call the library must hold no more blocks than before it. The sweep runs twice: with the
// thread count as the environment leaves it, and on 4 threads, where an allocation may fail on
// any thread of a call that is big enough to use them. Returns the number of allocations of the
// first sweep.
inline long sweep_allocations(const std::function<void()>& call, const std::function<void(long)>& failed) {
  cluster::AllocHook& hook = cluster::allochook();
  long first = -1;
  for (const char* threads : {static_cast<const char*>(nullptr), "4"}) {
    std::unique_ptr<Setting> setting(threads ? new Setting("CLUSTER_NUM_THREADS", threads) : nullptr);
    hook.fail_at = 0;
    hook.count = 0;
    call();
    const long total = hook.count;
    if (first < 0) first = total;
    for (long k = 1; k <= total; k++) {
      const long live = hook.live;
      hook.count = 0;
      hook.fail_at = k;
      call();
      hook.fail_at = 0;
      failed(k);
      EXPECT_EQ(hook.live, live) << "blocks leaked when allocation " << k << " failed"
                                 << (threads ? " on 4 threads" : "");
    }
  }
  return first;
}

}  // namespace testing_support

#endif
