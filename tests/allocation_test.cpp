// Exhausted memory on the paths that the sweeps of each concern leave out: items that are columns
// (transpose 1), missing values and weights other than one, which turn the fast loops off and the
// general ones on. Every allocation of each call fails in turn; the call must give its failure
// signal, leave its outputs as they were and release every block.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hierarchy.h"

namespace {

using testing_support::Matrix;

// Six items of three dimensions as columns, with two values missing.
Matrix columns_with_holes() {
  return Matrix(3, 6, {0, 1, 5, 6, 9, 2, 0, 0, 5, 5, 1, 9, 2, 1, 3, 7, 8, 0},
                {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1});
}

struct Case {
  std::string name;
  std::function<void()> call;     // releases whatever the call returned
  std::function<bool()> failed;   // the failure signal was given and nothing else written
};

TEST(ExhaustedMemory, ColumnsMissingValuesAndWeightsGiveEachFailureSignal) {
  Matrix m = columns_with_holes();
  const std::vector<double> weight = {1.0, 0.5, 2.0};
  std::vector<Case> cases;

  double** matrix = nullptr;
  for (char metric : {'e', 'b', 'c', 'k'})
    cases.push_back({std::string("distancematrix ") + metric,
                     [&, metric] {
                       matrix = distancematrix(3, 6, m.data(), m.mask(), weight.data(), metric, 1);
                       testing_support::free_distance_matrix(matrix, 6);
                     },
                     [&] { return matrix == nullptr; }});

  double* weights = nullptr;
  cases.push_back({"calculate_weights",
                   [&] {
                     weights = calculate_weights(3, 6, m.data(), m.mask(), weight.data(), 1, 'c',
                                                 0.5, 1.0);
                     cluster::release(weights);
                   },
                   [&] { return weights == nullptr; }});

  TreeNode* tree = nullptr;
  for (char method : {'s', 'm', 'a', 'c'})
    cases.push_back({std::string("treecluster ") + method,
                     [&, method] {
                       tree = treecluster(3, 6, m.data(), m.mask(), weight.data(), 1, 'b', method,
                                          nullptr);
                       cluster::release(tree);
                     },
                     [&] { return tree == nullptr; }});

  // kcluster and kmedoids: nfound -1, ids and error as the caller left them.
  std::vector<int> ids;
  double error = 0;
  int nfound = 0;
  const std::vector<int> start = {0, 1, 2, 0, 1, 2};
  for (char method : {'a', 'm'})
    for (int npass : {0, 4})
      cases.push_back({std::string("kcluster ") + method + " npass " + std::to_string(npass),
                       [&, method, npass] {
                         ids = start;
                         error = -7.0;
                         set_seed(5);
                         kcluster(3, 3, 6, m.data(), m.mask(), weight.data(), 1, npass, method,
                                  'e', ids.data(), &error, &nfound);
                       },
                       [&] { return nfound == -1 && ids == start && error == -7.0; }});

  const std::vector<double> unit(3, 1.0);
  double** distances = distancematrix(3, 6, m.data(), m.mask(), unit.data(), 'e', 1);
  ASSERT_NE(distances, nullptr);
  for (int npass : {0, 4})
    cases.push_back({"kmedoids npass " + std::to_string(npass),
                     [&, npass] {
                       ids = start;
                       error = -7.0;
                       set_seed(5);
                       kmedoids(3, 6, distances, npass, ids.data(), &error, &nfound);
                     },
                     [&] { return nfound == -1 && ids == start && error == -7.0; }});

  double between = 0;
  const int first[] = {0, 2, 4}, second[] = {1, 3};
  for (char rule : {'a', 'm'})
    cases.push_back({std::string("clusterdistance ") + rule,
                     [&, rule] {
                       between = clusterdistance(3, 6, m.data(), m.mask(), weight.data(), 3, 2,
                                                 first, second, 'e', rule, 1);
                     },
                     [&] { return between == -1; }});

  // getclustercentroids by medians: 0 and the centroid matrices as they were.
  Matrix centroids(3, 3, std::vector<double>(9, -7.0), std::vector<int>(9, 7));
  const Matrix untouched = centroids;
  int result = 0;
  cases.push_back({"getclustercentroids m",
                   [&] {
                     centroids.values = untouched.values;
                     centroids.present = untouched.present;
                     centroids.rebind();
                     result = getclustercentroids(3, 3, 6, m.data(), m.mask(), start.data(),
                                                  centroids.data(), centroids.mask(), 1, 'm');
                   },
                   [&] {
                     return result == 0 && centroids.values == untouched.values &&
                            centroids.present == untouched.present;
                   }});

  for (const Case& c : cases) {
    const long total = testing_support::sweep_allocations(
        c.call, [&](long k) { EXPECT_TRUE(c.failed()) << c.name << ", allocation " << k; });
    EXPECT_GT(total, 0) << c.name;
  }
  testing_support::free_distance_matrix(distances, 6);
}

}  // namespace
