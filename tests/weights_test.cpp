// calculate_weights: the worked cases, the order in which each entry gathers its contributions,
// the empty and failing allocations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "testing.h"

namespace {

using testing_support::Matrix;

std::vector<double> weights(Matrix& d, const std::vector<double>& weight, int transpose,
                            char dist, double cutoff, double exponent) {
  double* result = calculate_weights(d.nrows, d.ncols, d.data(), d.mask(), weight.data(),
                                     transpose, dist, cutoff, exponent);
  EXPECT_NE(result, nullptr);
  const int nitems = transpose ? d.ncols : d.nrows;
  std::vector<double> out(result, result + nitems);
  std::free(result);
  return out;
}

struct Case {
  const char* name;
  std::vector<double> items;  // one value per item; euclid
  double cutoff;
  double exponent;
  std::vector<double> expected;
};

TEST(CalculateWeights, WorkedCases) {
  // Under euclid the distance of (0) and (x) is x^2, so (0) and (0.7071...) lie 0.5 apart.
  const double half = std::sqrt(0.5);
  const std::vector<Case> cases = {
      {"single item", {3.0}, 1.0, 1.0, {1.0}},
      {"cutoff zero", {0.0, 0.0, 0.1}, 0.0, 1.0, {1.0, 1.0, 1.0}},
      {"cutoff negative", {0.0, 0.0}, -1.0, 2.0, {1.0, 1.0}},
      {"distance equal to cutoff", {0.0, 1.0}, 1.0, 1.0, {1.0, 1.0}},
      {"identical pair, exponent 1", {2.0, 2.0, 9.0}, 1.0, 1.0, {0.5, 0.5, 1.0}},
      {"identical pair, exponent 7.5", {2.0, 2.0}, 3.0, 7.5, {0.5, 0.5}},
      {"identical pair, exponent -3", {2.0, 2.0}, 3.0, -3.0, {0.5, 0.5}},
      {"exponent 0 counts neighbours", {0.0, 0.1, 0.2, 5.0}, 1.0, 0.0,
       {1 / 3.0, 1 / 3.0, 1 / 3.0, 1.0}},
      {"three items", {0.0, half, 5.0}, 1.0, 1.0, {1 / 1.5, 1 / 1.5, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix d(static_cast<int>(c.items.size()), 1, c.items);
    const std::vector<double> weight(1, 1.0);
    const std::vector<double> w = weights(d, weight, 0, 'e', c.cutoff, c.exponent);
    ASSERT_EQ(w.size(), c.expected.size());
    for (std::size_t i = 0; i < w.size(); i++) EXPECT_NEAR(w[i], c.expected[i], 1e-15) << i;
  }
}

TEST(CalculateWeights, TransposeComparesColumns) {
  // Columns 0 and 1 are identical, column 2 is far away: 2 entries of 0.5 and one of 1.
  Matrix d(2, 3, {1.0, 1.0, 40.0, 2.0, 2.0, -40.0});
  const std::vector<double> weight(2, 1.0);
  EXPECT_EQ(weights(d, weight, 1, 'e', 1.0, 1.0), (std::vector<double>{0.5, 0.5, 1.0}));
}

TEST(CalculateWeights, NanDistanceContributesNothing) {
  Matrix d(2, 1, {std::numeric_limits<double>::quiet_NaN(), 0.0});
  const std::vector<double> weight(1, 1.0);
  EXPECT_EQ(weights(d, weight, 0, 'e', 1.0, 1.0), (std::vector<double>{1.0, 1.0}));
}

// Entry i gathers 1, then the contributions of items 0 .. i-1, then of items i+1, ..., each pair
// measured with the later item first. Rebuilt here item by item, the bits must agree.
TEST(CalculateWeights, MatchesPlainSumsBitForBit) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (const char dist : {'e', 'b', 'c', 'a', 'u', 'x', 's', 'k'})
    for (const int transpose : {0, 1}) {
      SCOPED_TRACE(testing::Message() << dist << " transpose " << transpose);
      Matrix d(9, 7);
      for (auto& row : d.values)
        for (double& x : row) x = value(rng);
      for (auto& row : d.present)
        for (int& m : row) m = rng() % 5 != 0;
      const int nitems = transpose ? d.ncols : d.nrows;
      const int ndims = transpose ? d.nrows : d.ncols;
      std::vector<double> weight(ndims);
      for (double& x : weight) x = 0.5 + value(rng) * 0.25;
      const double cutoff = dist == 'e' ? 0.7 : 0.9;
      const double exponent = 1.7;

      const cluster::DistanceMeasure measure = cluster::setmetric(dist);
      auto contribution = [&](int later, int earlier) {
        const double dd = measure(ndims, d.data(), d.data(), d.mask(), d.mask(), weight.data(),
                                  later, earlier, transpose);
        return cutoff > dd ? std::exp(exponent * std::log(1 - dd / cutoff)) : 0.0;
      };
      const std::vector<double> got = weights(d, weight, transpose, dist, cutoff, exponent);
      int contributing = 0;
      for (int i = 0; i < nitems; i++) {
        double sum = 1;
        for (int j = 0; j < i; j++) sum += contribution(i, j);
        for (int j = i + 1; j < nitems; j++) sum += contribution(j, i);
        contributing += sum != 1;
        EXPECT_EQ(got[i], 1 / sum) << i;
      }
      EXPECT_GT(contributing, 0);
    }
}

TEST(CalculateWeights, NoItemsGivesAnEmptyAllocation) {
  double* zero = calculate_weights(0, 3, nullptr, nullptr, nullptr, 0, 'e', 1.0, 1.0);
  ASSERT_NE(zero, nullptr);
  std::free(zero);
  double* columns = calculate_weights(3, 0, nullptr, nullptr, nullptr, 1, 'e', 1.0, 1.0);
  ASSERT_NE(columns, nullptr);
  std::free(columns);
  EXPECT_EQ(calculate_weights(-1, 3, nullptr, nullptr, nullptr, 0, 'e', 1.0, 1.0), nullptr);
}

TEST(CalculateWeights, FailedAllocationGivesNull) {
  Matrix d(2, 1, {0.0, 0.0});
  const std::vector<double> weight(1, 1.0);
  bool returned = false;
  testing_support::sweep_allocations(
      [&] {
        double* result =
            calculate_weights(2, 1, d.data(), d.mask(), weight.data(), 0, 'e', 1.0, 1.0);
        returned = result != nullptr;
        cluster::release(result);
      },
      [&](long) { EXPECT_FALSE(returned); });
}

}  // namespace
