// Uniform random points in [0, 1) for the benchmarks, held as the library reads data: row
// pointers, a mask of ones and unit weights. The same seed gives the same points in every program.
#ifndef CLUSTER_BENCH_POINTS_H
#define CLUSTER_BENCH_POINTS_H

#include <random>
#include <vector>

struct Points {
  std::vector<double> values;
  std::vector<int> ones;
  std::vector<double*> data;
  std::vector<int*> mask;
  std::vector<double> weight;

  Points(int n, int ndims)
      : values(n * ndims), ones(n * ndims, 1), data(n), mask(n), weight(ndims, 1.0) {
    std::mt19937_64 generator(42);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (double& v : values) v = uniform(generator);
    for (int i = 0; i < n; i++) {
      data[i] = &values[i * ndims];
      mask[i] = &ones[i * ndims];
    }
  }
};

#endif
