// somcluster: the plain algorithm written out step by step and compared bit for bit with the
// library (which has a faster loop for full masks), the exact number of random draws, and the
// calls that must write and draw nothing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "testing.h"

namespace {

using testing_support::Matrix;

// Cells marked absent still hold an ordinary value between -2 and 3, so a data loop that ignored
// the mask would give a different result rather than a crash.
Matrix randomdata(int nrows, int ncols, double missing, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(-2.0, 3.0);
  std::bernoulli_distribution absent(missing);
  Matrix d(nrows, ncols);
  for (int r = 0; r < nrows; r++)
    for (int c = 0; c < ncols; c++) {
      d.values[r][c] = value(rng);
      d.present[r][c] = absent(rng) ? 0 : 1;
    }
  return d;
}

// Node vectors in the caller's three-level layout.
struct Map {
  int nx, ny, ndims;
  // One block holds all vectors; nodes points at each vector's start and grid at each run of ny
  // pointers. With nx 3, ny 4 and ndims 5, node (1, 2) is nodes[1 * 4 + 2] = nodes[6], which
  // starts at values[30]. The vectors must not be resized after construction, because the pointers
  // lead into their buffers.
  std::vector<double> values;
  std::vector<double*> nodes;
  std::vector<double**> grid;

  Map(int x, int y, int d, double fill = 0.0)
      : nx(x), ny(y), ndims(d), values(static_cast<std::size_t>(x) * y * d, fill), nodes(x * y),
        grid(x) {
    for (int i = 0; i < x * y; i++) nodes[i] = values.data() + static_cast<std::size_t>(i) * d;
    for (int i = 0; i < x; i++) grid[i] = nodes.data() + static_cast<std::size_t>(i) * y;
  }
  Map(Map&&) = default;  // the pointers stay valid: a moved vector keeps its buffer
  // Declaring the moves also removes the copy operations, whose result would hold pointers into
  // the source's buffers.
  Map& operator=(Map&&) = default;
  double*** get() { return grid.data(); }
  double* node(int x, int y) { return grid[x][y]; }
};

using Positions = std::vector<std::array<int, 2>>;
// Relies on std::array<int, 2> being laid out like int[2]. The pointer lasts only until the vector
// reallocates.
int (*pairs(Positions& p))[2] { return reinterpret_cast<int(*)[2]>(p.data()); }

// With transpose 0 the items are the rows of the matrix and the dimensions its columns; otherwise
// the roles are swapped.
struct Args {
  int transpose;
  int nxnodes, nynodes;
  double initrate;
  int niterations;
  char metric;
};

// The map algorithm, step by step as documented, with every distance through the measure.
void plainsom(Matrix& d, const std::vector<double>& weight, const Args& a, Map& map,
              Positions* nodepos) {
  const int nitems = a.transpose ? d.ncols : d.nrows;
  const int ndims = a.transpose ? d.nrows : d.ncols;
  // Returns before the first draw, so with fewer than two items the random sequence, the map and
  // the positions are untouched.
  if (nitems < 2) return;
  // The diagonal of the grid, longer than the distance between any two nodes: 5 for a 3 by 4 map,
  // whose farthest nodes are about 3.6 apart. The first iteration therefore moves every node.
  const double radius0 = std::sqrt(static_cast<double>(a.nxnodes) * a.nxnodes +
                                   static_cast<double>(a.nynodes) * a.nynodes);
  const cluster::DistanceMeasure measure = cluster::setmetric(a.metric);
  auto value = [&](int i, int k) { return a.transpose ? d.values[k][i] : d.values[i][k]; };
  auto present = [&](int i, int k) { return a.transpose ? d.present[k][i] : d.present[i][k]; };

  // Root mean square of each item's present values; present values 3 and 4 give sqrt(25 / 2),
  // about 3.54. An item that is all zeros or has nothing present gets 1, which avoids a division
  // by zero in the update.
  std::vector<double> scale(nitems);
  for (int i = 0; i < nitems; i++) {
    double s = 0;
    int n = 0;
    for (int k = 0; k < ndims; k++)
      if (present(i, k)) {
        s += value(i, k) * value(i, k);
        n++;
      }
    scale[i] = s > 0 ? std::sqrt(s / n) : 1.0;
  }

  // Nodes have no missing values, but the measure wants a mask for both sides. Its shape follows
  // the way distance passes a node: row y of a matrix when items are rows, a single column when
  // items are columns.
  std::vector<std::vector<int>> ones(a.transpose ? ndims : a.nynodes,
                                     std::vector<int>(a.transpose ? 1 : ndims, 1));
  std::vector<int*> onesrows;
  for (auto& row : ones) onesrows.push_back(row.data());

  for (int x = 0; x < a.nxnodes; x++)
    for (int y = 0; y < a.nynodes; y++) {
      double* node = map.node(x, y);
      double sum = 0;
      for (int k = 0; k < ndims; k++) {
        // The order of the draws is part of the expected result: x, then y, then k, and the
        // shuffle only after all nodes. Any other order gives different nodes for the same seed.
        node[k] = 2 * cluster::uniform() - 1;
        sum += node[k] * node[k];
      }
      for (int k = 0; k < ndims; k++) node[k] /= std::sqrt(sum / ndims);
    }

  std::vector<int> order(nitems);
  for (int i = 0; i < nitems; i++) order[i] = i;
  // Forward shuffle: position i swaps with one of i .. nitems-1. With 5 items, i = 2 and a draw of
  // 0.5, j is 2 + int(1.5) = 3. The last position can only swap with itself but still uses a draw,
  // so the shuffle takes exactly nitems draws.
  for (int i = 0; i < nitems; i++) {
    const int j = i + static_cast<int>((nitems - i) * cluster::uniform());
    std::swap(order[i], order[j]);
  }

  auto distance = [&](int item, int x, int y) {
    if (!a.transpose)
      return measure(ndims, d.data(), map.grid[x], d.mask(), onesrows.data(), weight.data(), item,
                     y, 0);
    // The transpose flag covers both arguments of the measure, so the node must be a column as
    // well: one row pointer per dimension, each to a single element, read at index 0.
    std::vector<double*> column(ndims);
    for (int k = 0; k < ndims; k++) column[k] = &map.node(x, y)[k];
    return measure(ndims, d.data(), column.data(), d.mask(), onesrows.data(), weight.data(), item,
                   0, a.transpose);
  };
  // On entry bx and by must name a valid node, which is the first candidate. Only a strictly
  // smaller distance replaces it, so a tie keeps the starting node, and among later equal nodes
  // the first in x, then y order wins. A NaN distance never replaces anything.
  auto search = [&](int item, int& bx, int& by) {
    double best = distance(item, bx, by);
    for (int x = 0; x < a.nxnodes; x++)
      for (int y = 0; y < a.nynodes; y++) {
        const double dd = distance(item, x, y);
        if (dd < best) {
          best = dd;
          bx = x;
          by = y;
        }
      }
  };

  // Items are taken in shuffled order, starting again after nitems steps. Radius and rate shrink
  // linearly but never reach 0. For a 3 by 4 map, 40 iterations and initrate 0.05, t = 30 gives f
  // = 0.25, radius 1.25 and rate 0.0125: direct neighbours of the winner still move, diagonal ones
  // (1.41) do not.
  for (int t = 0; t < a.niterations; t++) {
    const int item = order[t % nitems];
    const double f = 1 - static_cast<double>(t) / a.niterations;
    const double radius = radius0 * f;
    const double rate = a.initrate * f;
    int bx = 0, by = 0;
    search(item, bx, by);
    for (int x = 0; x < a.nxnodes; x++)
      for (int y = 0; y < a.nynodes; y++) {
        // The winner is at distance 0 and the radius is above 0, so at least one node is updated
        // in each iteration.
        if (!(std::sqrt(static_cast<double>((x - bx) * (x - bx) + (y - by) * (y - by))) < radius))
          continue;
        double* node = map.node(x, y);
        for (int k = 0; k < ndims; k++)
          if (present(item, k)) {
            const double c = node[k];
            // Only present dimensions are pulled towards the scaled item. The comparison is exact,
            // so rearranging this expression, for instance as (1 - rate) * c + ..., could change
            // the last bits.
            node[k] = c + rate * (value(item, k) / scale[item] - c);
          }
        double sum = 0;
        for (int k = 0; k < ndims; k++) sum += node[k] * node[k];
        // The node is brought back to mean square 1 over all dimensions, including those the item
        // lacked. A node of zeros is left alone, as dividing it would give NaN.
        if (sum > 0)
          for (int k = 0; k < ndims; k++) node[k] /= std::sqrt(sum / ndims);
      }
  }

  if (!nodepos) return;
  // Declared outside the loop on purpose: for columns each search starts from the node found for
  // the item before, while rows start again at (0, 0). This matters only for ties.
  int bx = 0, by = 0;
  for (int i = 0; i < nitems; i++) {
    if (!a.transpose) bx = by = 0;
    search(i, bx, by);
    (*nodepos)[i] = {bx, by};
  }
}

void runsom(Matrix& d, const std::vector<double>& weight, const Args& a, double*** mapdata,
            int (*nodepos)[2]) {
  somcluster(d.nrows, d.ncols, d.data(), d.mask(), weight.data(), a.transpose, a.nxnodes,
             a.nynodes, a.initrate, a.niterations, a.metric, mapdata, nodepos);
}

// The quantity that normalisation sets to 1. ndims must be above 0.
double meansquare(const double* node, int ndims) {
  double sum = 0;
  for (int k = 0; k < ndims; k++) sum += node[k] * node[k];
  return sum / ndims;
}

struct CompareCase {
  Args args;
  int nrows, ncols;
  double missing;
};

TEST(Somcluster, MatchesPlainAlgorithmBitForBit) {
  // Beside full and partly missing data in both orientations, the cases include fewer iterations
  // than items, several rounds over the items, maps one node wide, a single node and a matrix
  // without columns.
  const std::vector<CompareCase> cases = {
      {{0, 3, 4, 0.05, 40, 'e'}, 13, 5, 0.0},  {{0, 3, 4, 0.05, 40, 'e'}, 13, 5, 0.2},
      {{1, 3, 4, 0.05, 40, 'e'}, 6, 11, 0.0},  {{1, 3, 4, 0.05, 40, 'e'}, 6, 11, 0.2},
      {{0, 2, 5, 0.3, 25, 'b'}, 9, 4, 0.0},    {{1, 5, 2, 0.3, 25, 'b'}, 4, 9, 0.0},
      {{0, 4, 3, 0.1, 30, 'c'}, 10, 6, 0.1},   {{1, 4, 3, 0.1, 30, 'c'}, 6, 10, 0.1},
      {{0, 2, 2, 0.2, 15, 's'}, 8, 5, 0.1},    {{1, 2, 3, 0.2, 15, 'k'}, 5, 8, 0.1},
      {{0, 1, 6, 0.5, 7, 'u'}, 12, 3, 0.0},    {{1, 6, 1, 0.5, 50, 'x'}, 3, 12, 0.0},
      {{0, 3, 3, 0.02, 100, 'e'}, 7, 4, 0.0},  {{1, 1, 1, 0.5, 9, 'e'}, 4, 6, 0.3},
      {{0, 2, 3, 0.02, 8, 'a'}, 20, 2, 0.0},   {{0, 3, 3, 0.02, 5, 'e'}, 7, 0, 0.0},
  };
  for (std::size_t c = 0; c < cases.size(); c++) {
    const CompareCase& cc = cases[c];
    SCOPED_TRACE(testing::Message() << "case " << c);
    for (const bool ownmap : {true, false}) {
      Matrix d = randomdata(cc.nrows, cc.ncols, cc.missing, 100 + c);
      const int nitems = cc.args.transpose ? cc.ncols : cc.nrows;
      const int ndims = cc.args.transpose ? cc.nrows : cc.ncols;
      std::vector<double> weight(ndims);
      // Weights 0.5, 0.625, 0.75 and 0.875 in turn: exact in binary, and unequal so that a weight
      // applied to the wrong dimension shows.
      for (int k = 0; k < ndims; k++) weight[k] = 0.5 + 0.125 * (k % 4);

      Map expected(cc.args.nxnodes, cc.args.nynodes, ndims);
      Positions expectedpos(nitems);
      set_seed(static_cast<int>(7 + c));
      plainsom(d, weight, cc.args, expected, &expectedpos);
      // The draw that follows the plain run. The library must leave the generator at the same
      // point, so its own next draw is compared with this one before anything else draws.
      const double nextdraw = cluster::uniform();

      // Filled differently from the expected map, so that a node the library never wrote cannot
      // match by chance.
      Map got(cc.args.nxnodes, cc.args.nynodes, ndims, -9.0);
      Positions gotpos(nitems, {-1, -1});
      set_seed(static_cast<int>(7 + c));
      runsom(d, weight, cc.args, ownmap ? got.get() : nullptr, pairs(gotpos));
      EXPECT_EQ(cluster::uniform(), nextdraw);
      EXPECT_EQ(gotpos, expectedpos);
      if (ownmap) {
        for (std::size_t i = 0; i < got.values.size(); i++)
          ASSERT_EQ(got.values[i], expected.values[i]) << i;
      }
    }
  }
}

TEST(Somcluster, DrawsNodesTimesDimensionsPlusItems) {
  Matrix d = randomdata(7, 3, 0.0, 3);
  const std::vector<double> weight(7, 1.0);
  for (const int transpose : {0, 1}) {
    const int nitems = transpose ? 3 : 7;
    const int ndims = transpose ? 7 : 3;
    // For rows 4 * 2 * 3 + 7 = 31 draws, for columns 4 * 2 * 7 + 3 = 59. The ten iterations add
    // none, and leaving out the map and the positions does not change the count.
    const int draws = 4 * 2 * ndims + nitems;
    set_seed(42);
    for (int i = 0; i < draws; i++) cluster::uniform();
    const double expected = cluster::uniform();
    set_seed(42);
    runsom(d, weight, {transpose, 4, 2, 0.1, 10, 'e'}, nullptr, nullptr);
    EXPECT_EQ(cluster::uniform(), expected) << transpose;
  }
}

TEST(Somcluster, NoIterationsKeepsTheNormalisedInitialNodes) {
  Matrix d = randomdata(6, 4, 0.0, 5);
  const std::vector<double> weight(4, 1.0);
  set_seed(9);
  Map expected(2, 3, 4);
  // Repeats the library's draws in the same order, from the same seed.
  for (int x = 0; x < 2; x++)
    for (int y = 0; y < 3; y++) {
      double* node = expected.node(x, y);
      for (int k = 0; k < 4; k++) node[k] = 2 * cluster::uniform() - 1;
      const double norm = std::sqrt(meansquare(node, 4));
      for (int k = 0; k < 4; k++) node[k] /= norm;
    }

  Map got(2, 3, 4);
  Positions pos(6, {-1, -1});
  set_seed(9);
  runsom(d, weight, {0, 2, 3, 0.5, 0, 'e'}, got.get(), pairs(pos));
  EXPECT_EQ(got.values, expected.values);
  for (int x = 0; x < 2; x++)
    for (int y = 0; y < 3; y++) EXPECT_NEAR(meansquare(got.node(x, y), 4), 1.0, 1e-15);
  // Every item still goes to its nearest initial node.
  for (int i = 0; i < 6; i++) {
    double best = std::numeric_limits<double>::infinity();
    std::array<int, 2> nearest{};
    for (int x = 0; x < 2; x++)
      for (int y = 0; y < 3; y++) {
        // The address of one row pointer serves as a one-row matrix, hence index 0 for the node.
        // The data's mask can stand in for the node's because nothing is missing here.
        const double dd = cluster::euclid(4, d.data(), &expected.grid[x][y], d.mask(), d.mask(),
                                          weight.data(), i, 0, 0);
        if (dd < best) {
          best = dd;
          nearest = {x, y};
        }
      }
    EXPECT_EQ(pos[i], nearest) << i;
  }
}

TEST(Somcluster, SingleNodeTakesEveryItem) {
  Matrix d = randomdata(5, 3, 0.2, 8);
  const std::vector<double> weight(5, 1.0);
  for (const int transpose : {0, 1}) {
    const int nitems = transpose ? 3 : 5;
    const int ndims = transpose ? 5 : 3;
    Map initial(1, 1, ndims), got(1, 1, ndims);
    set_seed(4);
    // No iterations, so this yields the starting node. The second run has the same seed and starts
    // from the same node, so any difference between the two maps comes from training.
    runsom(d, weight, {transpose, 1, 1, 0.5, 0, 'e'}, initial.get(), nullptr);
    Positions pos(nitems, {-1, -1});
    set_seed(4);
    runsom(d, weight, {transpose, 1, 1, 0.5, 2 * nitems, 'e'}, got.get(), pairs(pos));
    EXPECT_EQ(pos, Positions(nitems, {0, 0}));
    EXPECT_NE(got.values, initial.values);
    EXPECT_NEAR(meansquare(got.node(0, 0), ndims), 1.0, 1e-14);
  }
}

TEST(Somcluster, TrainedNodesHaveMeanSquareOne) {
  Matrix d = randomdata(30, 6, 0.1, 12);
  const std::vector<double> weight(6, 1.0);
  Map map(4, 5, 6);
  set_seed(2);
  // Ninety iterations take each of the 30 items three times. Nodes that were moved are normalised
  // again each time, and the rest keep their initial normalisation.
  runsom(d, weight, {0, 4, 5, 0.2, 90, 'c'}, map.get(), nullptr);
  for (int x = 0; x < 4; x++)
    for (int y = 0; y < 5; y++) EXPECT_NEAR(meansquare(map.node(x, y), 6), 1.0, 1e-14);
}

// Multiplying every value by 4 changes no bit: each item is divided by its own scale, and the
// Pearson distance is unchanged by an exact common factor.
TEST(Somcluster, ItemsAreScaledBeforeTheyPull) {
  Matrix d = randomdata(12, 5, 0.0, 21);
  Matrix scaled = d;
  // Being a power of two, 4 only shifts exponents: the scale grows by exactly 4 and each quotient
  // keeps its bits. The search measures the unscaled data, so a Euclidean metric would not do
  // here.
  for (auto& row : scaled.values)
    for (double& x : row) x *= 4;
  const std::vector<double> weight(5, 1.0);
  Map a(3, 2, 5), b(3, 2, 5);
  Positions pa(12), pb(12);
  set_seed(5);
  runsom(d, weight, {0, 3, 2, 0.3, 40, 'c'}, a.get(), pairs(pa));
  set_seed(5);
  runsom(scaled, weight, {0, 3, 2, 0.3, 40, 'c'}, b.get(), pairs(pb));
  EXPECT_EQ(a.values, b.values);
  EXPECT_EQ(pa, pb);
}

// An item without present values is at distance 0 from every node: for rows the search keeps
// node (0, 0); for columns it keeps the previous item's node.
TEST(Somcluster, TiesKeepTheStartingNode) {
  const std::vector<double> weight(4, 1.0);
  Matrix rows = randomdata(5, 4, 0.0, 31);
  for (int& m : rows.present[2]) m = 0;
  Positions pos(5);
  set_seed(3);
  runsom(rows, weight, {0, 3, 3, 0.1, 5, 'e'}, nullptr, pairs(pos));
  EXPECT_EQ(pos[2], (std::array<int, 2>{0, 0}));

  Matrix columns = randomdata(4, 5, 0.0, 32);
  for (int r = 0; r < 4; r++) columns.present[r][3] = 0;
  // Several seeds, because with a single one the previous item might sit at node (0, 0), where a
  // search restarted from there would pass too.
  for (int seed = 1; seed < 6; seed++) {
    set_seed(seed);
    runsom(columns, weight, {1, 3, 3, 0.1, 5, 'e'}, nullptr, pairs(pos));
    EXPECT_EQ(pos[3], pos[2]) << seed;
  }
}

// Calls that do nothing: the map, the positions and the random sequence stay as they were.
struct NothingCase {
  const char* name;
  int nrows, ncols, transpose, nxnodes, nynodes;
};

TEST(Somcluster, CallsThatDoNothing) {
  const std::vector<NothingCase> cases = {
      {"one row", 1, 3, 0, 2, 2},        {"no rows", 0, 3, 0, 2, 2},
      {"one column", 3, 1, 1, 2, 2},     {"nxnodes 0", 4, 3, 0, 0, 2},
      {"nynodes 0", 4, 3, 0, 2, 0},      {"nxnodes negative", 4, 3, 1, -1, 2},
      {"nynodes negative", 4, 3, 0, 2, -3},
  };
  for (const NothingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix d = randomdata(c.nrows, c.ncols, 0.0, 1);
    const std::vector<double> weight(4, 1.0);
    const int ndims = c.transpose ? c.nrows : c.ncols;
    // The map is always 2 by 2, whatever node counts the case asks for; it only has to show any
    // write.
    Map map(2, 2, ndims, -7.0);
    Positions pos(4, {-5, -5});
    set_seed(77);
    // The first draw after the seed is noted and the seed set again. Getting the same value after
    // the call proves that nothing was drawn.
    const double first = cluster::uniform();
    set_seed(77);
    runsom(d, weight, {c.transpose, c.nxnodes, c.nynodes, 0.1, 10, 'e'}, map.get(), pairs(pos));
    EXPECT_EQ(map.values, std::vector<double>(map.values.size(), -7.0));
    EXPECT_EQ(pos, Positions(4, {-5, -5}));
    EXPECT_EQ(cluster::uniform(), first);
  }
}

TEST(Somcluster, FailedAllocationWritesAndDrawsNothing) {
  const Matrix d = randomdata(5, 5, 0.2, 2);
  const std::vector<double> weight(5, 1.0);
  for (const int transpose : {0, 1})
    for (const bool ownmap : {true, false}) {
      SCOPED_TRACE(testing::Message() << "transpose " << transpose << " own map " << ownmap);
      Matrix data = d;
      Map map(2, 3, 5);
      Positions pos(5);
      double first = 0;
      const long total = testing_support::sweep_allocations(
          [&] {
            // Map, positions and seed are set inside the swept body, so each run starts from the
            // fill values whatever the run before it wrote. map.get() has to come after this
            // assignment, which brings new buffers.
            map = Map(2, 3, 5, -7.0);
            pos.assign(5, {-5, -5});
            set_seed(77);
            first = cluster::uniform();
            set_seed(77);
            runsom(data, weight, {transpose, 2, 3, 0.1, 10, 'e'}, ownmap ? map.get() : nullptr,
                   pairs(pos));
          },
          [&](long k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(map.values, std::vector<double>(map.values.size(), -7.0));
            EXPECT_EQ(pos, Positions(5, {-5, -5}));
            EXPECT_EQ(cluster::uniform(), first);
          });
      // Without at least one allocation the sweep would have had nothing to fail, and the checks
      // above would prove nothing.
      EXPECT_GT(total, 0);
    }
}

}  // namespace
