// The seeded generator and random partitions.
#include <cstdlib>
#include <random>

#include "testing.h"

namespace {

// One generator step on the state words, as documented; the test's own copy of the recurrence.
double step(int& s1, int& s2) {
  int k = s1 / 53668;
  s1 = 40014 * (s1 - k * 53668) - k * 12211;
  if (s1 < 0) s1 += 2147483563;
  k = s2 / 52774;
  s2 = 40692 * (s2 - k * 52774) - k * 3791;
  if (s2 < 0) s2 += 2147483399;
  int z = s1 - s2;
  if (z < 1) z += 2147483562;
  return z * 4.656613057391769e-10;
}

std::vector<double> draws(int seed, int n) {
  set_seed(seed);
  std::vector<double> out(n);
  for (double& u : out) u = cluster::uniform();
  return out;
}

TEST(Generator, SequenceStartsFromTheCLibraryAndContinuesFromTheStateWords) {
  for (int seed : {1, 0, -1, 7, 123456789, -2147483647 - 1, 2147483647}) {
    const std::vector<double> got = draws(seed, 50);
    std::srand(static_cast<unsigned>(seed));
    int s1 = std::rand();
    int s2 = std::rand();
    for (int i = 0; i < 50; i++) EXPECT_EQ(got[i], step(s1, s2)) << "seed " << seed << " draw " << i;
    EXPECT_EQ(draws(seed, 50), got) << "set_seed restarts the sequence";
  }
}

TEST(Generator, DrawsLieStrictlyBetweenZeroAndOne) {
  for (int seed : {3, 99}) {
    for (double u : draws(seed, 100000)) {
      ASSERT_GE(u, 4.656613057391769e-10);
      ASSERT_LE(u, 2147483562 * 4.656613057391769e-10);
      ASSERT_LT(u, 1.0);
    }
  }
}

// Draws that randomassign makes, measured as the distance to the same seed's plain sequence.
int draws_made(int nclusters, int nitems, int seed) {
  set_seed(seed);
  std::vector<int> ids(nitems);
  cluster::randomassign(nclusters, nitems, ids.data());
  const double next = cluster::uniform();
  const std::vector<double> plain = draws(seed, 10 * nitems + 100);
  for (size_t i = 0; i < plain.size(); i++)
    if (plain[i] == next) return static_cast<int>(i);
  return -1;
}

TEST(Randomassign, NoClusterIsEmptyAndEveryNumberIsInRange) {
  for (int seed = 1; seed <= 40; seed++)
    for (auto [nclusters, nitems] : {std::pair{1, 1}, {1, 9}, {2, 2}, {2, 61}, {2, 62}, {3, 100},
                                     {7, 8}, {10, 10}, {4, 1000}, {50, 5000}, {2, 3001}}) {
      set_seed(seed);
      std::vector<int> ids(nitems, -1);
      cluster::randomassign(nclusters, nitems, ids.data());
      std::vector<int> count(nclusters, 0);
      for (int id : ids) {
        ASSERT_GE(id, 0);
        ASSERT_LT(id, nclusters);
        count[id]++;
      }
      for (int c = 0; c < nclusters; c++) ASSERT_GT(count[c], 0) << nclusters << " " << nitems;
    }
}

TEST(Randomassign, DrawCounts) {
  // One cluster: no binomial, one draw per item for the shuffle.
  EXPECT_EQ(draws_made(1, 25, 5), 25);
  // As many clusters as items: every binomial has 0 trials (one inversion draw each) and the
  // result is a permutation.
  EXPECT_EQ(draws_made(6, 6, 5), 5 + 6);
  set_seed(11);
  std::vector<int> ids(6);
  cluster::randomassign(6, 6, ids.data());
  std::vector<int> sorted(ids);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // n*p = 29.5 takes inversion (one draw); n*p = 30 takes BTPE (an even number of draws).
  for (int seed = 1; seed <= 30; seed++) {
    EXPECT_EQ(draws_made(2, 61, seed), 1 + 61);
    EXPECT_EQ((draws_made(2, 62, seed) - 62) % 2, 0);
  }
}

TEST(Randomassign, BinomialSizesFollowTheirDistribution) {
  // With two clusters, cluster 0 holds 1 + Binomial(nitems - 2, 1/2) items: check the mean and the
  // variance on both sides of the switch between inversion and BTPE.
  for (int nitems : {40, 61, 62, 400, 5002}) {
    const int n = nitems - 2, trials = 4000;
    double sum = 0, sumsq = 0;
    std::vector<int> ids(nitems);
    for (int t = 0; t < trials; t++) {
      set_seed(t + 1);
      cluster::randomassign(2, nitems, ids.data());
      const double b = std::count(ids.begin(), ids.end(), 0) - 1;
      sum += b;
      sumsq += b * b;
    }
    const double mean = sum / trials, variance = sumsq / trials - mean * mean;
    EXPECT_NEAR(mean, n * 0.5, 5 * std::sqrt(n * 0.25 / trials)) << nitems;
    EXPECT_NEAR(variance / (n * 0.25), 1.0, 0.12) << nitems;
  }
}

TEST(Randomassign, SameSeedSamePartitionAndPassesContinueTheSequence) {
  std::vector<int> a(300), b(300), c(300);
  set_seed(77);
  cluster::randomassign(5, 300, a.data());
  cluster::randomassign(5, 300, b.data());
  set_seed(77);
  cluster::randomassign(5, 300, c.data());
  EXPECT_EQ(a, c);
  EXPECT_NE(a, b);
}

}  // namespace
