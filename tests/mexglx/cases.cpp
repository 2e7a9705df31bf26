// The table of cases: inputs, the number of outputs, and the error or the outputs expected.
#include "cases.h"

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "reference.h"

namespace mexglx {
namespace {

using standin::Class;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

struct Case {
  std::string name;
  const Plugin* plugin;
  int nlhs;
  std::vector<Array> inputs;
  std::string error;           // the message expected; empty for a call that succeeds
  std::vector<Array> outputs;  // the outputs expected, bit for bit
  // A further claim about the outputs: empty when it holds.
  std::function<std::string(const std::vector<Array>&)> claim;
};

// Seven rows in three groups, column-major.
const Array X = matrix(7, 2, {0, 0.1, 5, 5.1, 9, 9.1, 4.9, 0, 0, 5, 5, 0, 0.2, 5.2});

Array ones(std::size_t rows, std::size_t columns, double v = 1.0) {
  return matrix(rows, columns, std::vector<double>(rows * columns, v));
}

// Every row in a cluster of its own: the ids are 1..n in some order and each centroid is its row.
std::string ownclusters(const std::vector<Array>& out) {
  std::vector<int> seen(X.rows + 1, 0);
  for (std::size_t i = 0; i < X.rows; i++) {
    const double id = out[0].values[i];
    if (id < 1 || id > X.rows || seen[static_cast<int>(id)]++) return "ids are not 1..n";
    for (std::size_t j = 0; j < X.columns; j++)
      if (out[1].values[static_cast<int>(id) - 1 + j * X.rows] != X.values[i + j * X.rows])
        return "a centroid is not its row";
  }
  return "";
}

// Every id names a row whose own id is itself, and at most k distinct rows are named.
std::string medoids(const std::vector<Array>& out, std::size_t k) {
  std::vector<double> named;
  for (double id : out[0].values) {
    if (id < 1 || id > out[0].rows || out[0].values[static_cast<int>(id) - 1] != id)
      return "an id is not a medoid row";
    bool known = false;
    for (double m : named) known |= m == id;
    if (!known) named.push_back(id);
  }
  return named.size() <= k ? "" : "more than k medoids";
}

std::vector<Case> table(const Plugins& p) {
  const Plugin* A = &p.avgpart;
  const Plugin* R = &p.reppart;
  const Plugin* F = &p.frontrank;
  const Array k3 = scalar(3), seed7 = scalar(7);
  const std::string avg3 = "Three Inputs are required (data, k, seed).";
  const std::string avg2 = "Two Outputs are returned (ids, centroids).";
  const std::string rep3 = "Three inputs are required. (data, k, seed)";
  const std::string rep1 = "One output is returned. (ids)";
  const std::string first = "First input must a double array.";
  const std::string second = "Second input must be a scalar.";
  const std::string third = "Third input must be a scalar.";
  const std::string fr2 = "Two Inputs are required.";
  const std::string frout = "Two outputs are returned (fronts, frontsizes).";
  const std::string frfirst = "First input must be a column array of integers.";
  const std::string frsecond = "Second input must be an array of doubles.";

  std::vector<Case> t = {
      // avgpart: the checks in their order; a call failing several reports the first.
      {"avgpart two inputs", A, 2, {X, k3}, avg3, {}, {}},
      {"avgpart no input", A, 2, {}, avg3, {}, {}},
      {"avgpart four inputs", A, 2, {X, k3, seed7, seed7}, avg3, {}, {}},
      {"avgpart wrong counts of both", A, 1, {X, k3}, avg3, {}, {}},
      {"avgpart one output", A, 1, {X, k3, seed7}, avg2, {}, {}},
      {"avgpart no output", A, 0, {X, k3, seed7}, avg2, {}, {}},
      {"avgpart three outputs", A, 3, {X, k3, seed7}, avg2, {}, {}},
      {"avgpart int32 data", A, 2, {of(Class::Int32, X), k3, seed7}, first, {}, {}},
      {"avgpart char data", A, 2, {text("abc"), k3, seed7}, first, {}, {}},
      {"avgpart sparse data", A, 2, {sparse(X), k3, seed7}, first, {}, {}},
      {"avgpart cell data", A, 2, {cell(), k3, seed7}, first, {}, {}},
      {"avgpart bad data and k", A, 2, {cell(), matrix(1, 2, {2, 3}), cell()}, first, {}, {}},
      {"avgpart k of 1 x 2", A, 2, {X, matrix(1, 2, {2, 3}), seed7}, second, {}, {}},
      {"avgpart k empty", A, 2, {X, matrix(0, 0, {}), seed7}, second, {}, {}},
      {"avgpart k char", A, 2, {X, text("a"), seed7}, second, {}, {}},
      {"avgpart k cell", A, 2, {X, cell(), seed7}, second, {}, {}},
      {"avgpart k struct", A, 2, {X, record(), seed7}, second, {}, {}},
      {"avgpart seed empty", A, 2, {X, k3, matrix(0, 0, {})}, third, {}, {}},
      {"avgpart seed char", A, 2, {X, k3, text("7")}, third, {}, {}},
      {"avgpart seed cell", A, 2, {X, k3, cell()}, third, {}, {}},
      {"avgpart k above the rows", A, 2, {X, scalar(8), seed7}, "error in cluster", {}, {}},
      {"avgpart no rows", A, 2, {matrix(0, 2, {}), scalar(2), seed7}, "error in cluster", {}, {}},
      {"avgpart largest k", A, 2, {X, scalar(2147483647), seed7}, "error in cluster", {}, {}},
      {"avgpart empty data k 1", A, 2, {matrix(0, 3, {}), scalar(1), scalar(0)}, "",
       {matrix(0, 1, {}), ones(1, 3, 0.0)}, {}},
      {"avgpart k = rows", A, 2, {X, scalar(7), scalar(3)}, "", avgpart(X, 7, 3), ownclusters},
      {"avgpart NaN and infinite data", A, 2,
       {matrix(9, 2, {0, 0.1, 5, 5.1, 9, 9.1, 4.9, nan, inf, 0, 0, 5, 5, 0, 0.2, 5.2, 1, -inf}),
        k3, scalar(2)},
       "", {}, [](const std::vector<Array>& out) {
         return out[0].rows == 9 && out[0].columns == 1 && out[1].rows == 3 && out[1].columns == 2
                    ? "" : "wrong shapes";
       }},

      // reppart
      {"reppart two inputs", R, 1, {X, k3}, rep3, {}, {}},
      {"reppart four inputs", R, 1, {X, k3, seed7, seed7}, rep3, {}, {}},
      {"reppart wrong counts of both", R, 2, {X}, rep3, {}, {}},
      {"reppart no output", R, 0, {X, k3, seed7}, rep1, {}, {}},
      {"reppart two outputs", R, 2, {X, k3, seed7}, rep1, {}, {}},
      {"reppart int32 data", R, 1, {of(Class::Int32, X), k3, seed7}, first, {}, {}},
      {"reppart logical data", R, 1, {of(Class::Logical, X), k3, seed7}, first, {}, {}},
      {"reppart sparse data", R, 1, {sparse(X), k3, seed7}, first, {}, {}},
      {"reppart k of 2 x 1", R, 1, {X, matrix(2, 1, {2, 3}), seed7}, second, {}, {}},
      {"reppart k struct", R, 1, {X, record(), seed7}, second, {}, {}},
      {"reppart seed cell", R, 1, {X, k3, cell()}, third, {}, {}},
      {"reppart one row", R, 1, {matrix(1, 3, {1, 2, 3}), scalar(2), seed7},
       "Error in cluster:distancematrix", {}, {}},
      {"reppart no rows", R, 1, {matrix(0, 3, {}), scalar(2), seed7},
       "Error in cluster:distancematrix", {}, {}},
      {"reppart k above the rows", R, 1, {X, scalar(8), seed7}, "Error in cluster:kmedoids", {},
       {}},
      {"reppart k = rows", R, 1, {X, scalar(7), seed7}, "", {matrix(7, 1, {1, 2, 3, 4, 5, 6, 7})},
       {}},
      {"reppart medoids", R, 1, {X, k3, scalar(11)}, "", reppart(X, 3, 11),
       [](const std::vector<Array>& out) { return medoids(out, 3); }},

      // frontrank
      {"frontrank one input", F, 2, {ones(1, 4)}, fr2, {}, {}},
      {"frontrank three inputs", F, 2, {ones(1, 4), ones(2, 4), ones(1, 1)}, fr2, {}, {}},
      {"frontrank wrong counts of both", F, 1, {ones(1, 4)}, fr2, {}, {}},
      {"frontrank one output", F, 1, {ones(1, 4), ones(2, 4)}, frout, {}, {}},
      {"frontrank no output", F, 0, {ones(1, 4), ones(2, 4)}, frout, {}, {}},
      {"frontrank three outputs", F, 3, {ones(1, 4), ones(2, 4)}, frout, {}, {}},
      {"frontrank labels a column", F, 2, {ones(4, 1), ones(2, 4)}, frfirst, {}, {}},
      {"frontrank labels int32", F, 2, {of(Class::Int32, ones(1, 4)), ones(2, 4)}, frfirst, {}, {}},
      {"frontrank labels char", F, 2, {text("abcd"), ones(2, 4)}, frfirst, {}, {}},
      {"frontrank labels 0 x 4", F, 2, {ones(0, 4), ones(2, 4)}, frfirst, {}, {}},
      {"frontrank bad labels and objectives", F, 2, {cell(), cell()}, frfirst, {}, {}},
      {"frontrank objectives 3 columns", F, 2, {ones(1, 4), ones(2, 3)}, frsecond, {}, {}},
      {"frontrank objectives int8", F, 2, {ones(1, 4), of(Class::Int8, ones(2, 4))}, frsecond, {},
       {}},
      {"frontrank objectives sparse", F, 2, {ones(1, 4), sparse(ones(2, 4))}, frsecond, {}, {}},
      {"frontrank objectives logical", F, 2, {ones(1, 4), of(Class::Logical, ones(2, 4))},
       frsecond, {}, {}},
      {"frontrank example", F, 2, {ones(1, 4), matrix(2, 4, {1, 2, 2, 1, 2, 2, 3, 3})}, "",
       {matrix(4, 4, {0, 1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1, -1, -1, -1, -1}),
        matrix(4, 1, {2, 1, 1, 0})}, {}},
      {"frontrank labels' values do not matter", F, 2,
       {matrix(1, 4, {0.5, -7, std::numbers::pi, 1e9}), matrix(2, 4, {1, 2, 2, 1, 2, 2, 3, 3})}, "",
       {matrix(4, 4, {0, 1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1, -1, -1, -1, -1}),
        matrix(4, 1, {2, 1, 1, 0})}, {}},
      {"frontrank no candidates", F, 2, {ones(1, 0), ones(2, 0)}, "",
       {matrix(0, 0, {}), matrix(0, 1, {})}, {}},
      {"frontrank no candidates, 0 x 0 objectives", F, 2, {ones(1, 0), ones(0, 0)}, "",
       {matrix(0, 0, {}), matrix(0, 1, {})}, {}},
      {"frontrank one candidate", F, 2, {ones(1, 1), matrix(2, 1, {4, 5})}, "",
       {scalar(0), scalar(1)}, {}},
      {"frontrank no objectives", F, 2, {ones(1, 3), ones(0, 3)}, "",
       {matrix(3, 3, {0, 1, 2, -1, -1, -1, -1, -1, -1}), matrix(3, 1, {3, 0, 0})}, {}},
      {"frontrank a trade-off", F, 2, {ones(1, 3), matrix(2, 3, {1, 3, 2, 2, 3, 1})}, "",
       {matrix(3, 3, {0, 1, 2, -1, -1, -1, -1, -1, -1}), matrix(3, 1, {3, 0, 0})}, {}},
      {"frontrank a chain", F, 2, {ones(1, 3), matrix(1, 3, {3, 2, 1})}, "",
       {matrix(3, 3, {2, -1, -1, 1, -1, -1, 0, -1, -1}), matrix(3, 1, {1, 1, 1})}, {}},
      {"frontrank identical vectors", F, 2, {ones(1, 3), matrix(2, 3, {2, 2, 1, 1, 1, 1})}, "",
       {matrix(3, 3, {1, 2, -1, 0, -1, -1, -1, -1, -1}), matrix(3, 1, {2, 1, 0})}, {}},
      {"frontrank a NaN candidate", F, 2, {ones(1, 3), matrix(2, 3, {1, 1, nan, 0, 2, 2})}, "",
       {matrix(3, 3, {0, 1, -1, 2, -1, -1, -1, -1, -1}), matrix(3, 1, {2, 1, 0})}, {}},
  };

  // k of 1 or less: one cluster, whatever the third input is (it is not read). NaN and values
  // outside the range of an int count as the smallest int.
  for (const Array& k : {scalar(1), scalar(0), scalar(-3), scalar(1.7), scalar(-0.5), scalar(nan),
                         scalar(inf), scalar(2147483648.0), scalar(-1099511627776.0),
                         of(Class::Logical, scalar(1)), of(Class::Int8, scalar(-4))}) {
    const std::string name = " k = " + show(k);
    t.push_back({"avgpart" + name, A, 2, {X, k, text("not read")}, "",
                 {ones(7, 1), ones(1, 2, 0.0)}, {}});
    t.push_back({"reppart" + name, R, 1, {X, k, cell()}, "", {ones(7, 1)}, {}});
  }
  // k and seed are truncated toward zero and read by value from any numeric class; the seed is
  // the first element of its input; complex data are read by their real parts.
  const std::vector<std::pair<Array, Array>> same25 = {
      {scalar(2.999), scalar(5)},          {of(Class::Int32, scalar(2)), scalar(5)},
      {of(Class::Single, scalar(2.5)), scalar(5)}, {of(Class::Uint8, scalar(2)), scalar(5)},
      {scalar(2), of(Class::Int16, scalar(5))},    {scalar(2), matrix(1, 3, {5.9, 1, 2})},
      {scalar(2), scalar(5.5)},
  };
  for (const auto& [k, seed] : same25) {
    const std::string name = " k = " + show(k) + ", seed = " + show(seed);
    t.push_back({"avgpart" + name, A, 2, {X, k, seed}, "", avgpart(X, 2, 5), {}});
    t.push_back({"reppart" + name, R, 1, {X, k, seed}, "", reppart(X, 2, 5), {}});
  }
  t.push_back({"avgpart complex data", A, 2, {complex(X), scalar(2), scalar(5)}, "",
               avgpart(X, 2, 5), {}});
  t.push_back({"reppart complex data", R, 1, {complex(X), scalar(2), scalar(5)}, "",
               reppart(X, 2, 5), {}});
  // Outputs that cannot fit a 32-bit address space (30000 x 30000 doubles) are refused before
  // they are created, and nothing is left behind. Objectives that a 32-bit plug-in could not
  // rearrange for the analysis are its own "Out of memory." too.
  if (sizeof(void*) == 4) {
    t.push_back({"frontrank outputs past the address space", F, 2,
                 {ones(1, 30000), ones(0, 30000)}, "Out of memory.", {}, {}});
    t.push_back({"frontrank one candidate with 2^26 + 1 objectives", F, 2,
                 {ones(1, 1), zeros((1 << 26) + 1, 1)}, "Out of memory.", {}, {}});
    // Working sizes past 32 bits from small inputs: 50000 candidates need 20 GB of fronts, and
    // 70000 rows a distance matrix of 2.4e9 doubles, which distancematrix cannot allocate.
    t.push_back({"frontrank 50000 candidates of 2 objectives", F, 2,
                 {zeros(1, 50000), zeros(2, 50000)}, "Out of memory.", {}, {}});
    t.push_back({"reppart 70000 rows", R, 1, {zeros(70000, 2), scalar(2), scalar(1)},
                 "Error in cluster:distancematrix", {}, {}});
  }
  // Sizes that a 64-bit host can hand over but the library's int sizes cannot hold end in a
  // clear error, never in a truncated size. The inputs are held in pages that nobody writes.
  if (sizeof(void*) == 8) {
    const std::size_t past = std::size_t{1} << 31;
    const std::string large = "Input too large: more than 2147483647 rows or columns.";
    t.push_back({"avgpart 2^31 rows", A, 2, {zeros(past, 0), scalar(2), seed7}, large, {}, {}});
    t.push_back({"avgpart 2^31 columns", A, 2, {zeros(2, past), scalar(2), seed7}, large, {}, {}});
    t.push_back({"reppart 2^31 rows", R, 1, {zeros(past, 0), scalar(2), seed7}, large, {}, {}});
    t.push_back({"frontrank 2^31 objectives", F, 2, {ones(1, 0), zeros(past, 0)}, large, {}, {}});
  }
  return t;
}

}  // namespace

void runcases(const Plugins& p) {
  for (const Case& c : table(p)) {
    const Result r = run(*c.plugin, c.nlhs, c.inputs);
    std::string why = released(r);
    if (r.error != c.error) why += "error \"" + r.error + "\", expected \"" + c.error + "\"; ";
    if (c.error.empty() && r.error.empty()) {
      if (r.outputs.size() != static_cast<std::size_t>(c.nlhs)) why += "missing outputs; ";
      for (std::size_t o = 0; o < c.outputs.size() && o < r.outputs.size(); o++)
        if (!same(r.outputs[o], c.outputs[o]))
          why += "output " + std::to_string(o) + " " + show(r.outputs[o]) + ", expected " +
                 show(c.outputs[o]) + "; ";
      if (c.claim && r.outputs.size() == static_cast<std::size_t>(c.nlhs)) why += c.claim(r.outputs);
    }
    check(why.empty(), c.name, why);
  }
}

}  // namespace mexglx
