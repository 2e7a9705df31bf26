// Fuzz target: somcluster on grids of every small size (empty and negative included), with a map
// of the caller's or a private one, with and without node positions. Checks that every item gets
// a node of the grid, and that a call with nothing to do writes nothing.
#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input in(bytes, size);
  fuzz::Data d(in, 7, 7);
  const int nitems = d.nitems(), ndims = d.ndims();
  const int nxnodes = in.count(-1, 4);
  const int nynodes = in.count(-1, 4);
  const double initrate = in.value();
  const int niterations = in.count(-1, 40);
  const char metric = in.letter(fuzz::kMetrics);
  const bool ownmap = in.flag();
  const bool positions = in.flag();
  const bool grid = nxnodes >= 1 && nxnodes <= 4 && nynodes >= 1 && nynodes <= 4;
  // A count out of the bounds above would make the call long or the map huge: keep it cheap
  // where it must be honoured, let it through where the call must refuse it.
  if (!grid && (nxnodes > 4 || nynodes > 4) && nxnodes >= 1 && nynodes >= 1) return 0;
  if (niterations > 40) return 0;

  const double marker = -777.0;
  std::vector<double> values(grid ? nxnodes * nynodes * ndims : 0, marker);
  std::vector<double*> nodes(grid ? nxnodes * nynodes : 0);
  std::vector<double**> columns(grid ? nxnodes : 0);
  for (int x = 0; grid && x < nxnodes; x++) {
    columns[x] = nodes.data() + x * nynodes;
    for (int y = 0; y < nynodes; y++)
      columns[x][y] = values.data() + (x * nynodes + y) * ndims;
  }
  std::vector<int> nodepos(2 * nitems, -5);
  somcluster(d.nrows, d.ncols, d.data(), d.mask(), d.weight.data(), d.transpose, nxnodes, nynodes,
             initrate, niterations, metric, ownmap ? columns.data() : nullptr,
             positions ? reinterpret_cast<int(*)[2]>(nodepos.data()) : nullptr);

  const bool works = nitems >= 2 && grid;
  for (int i = 0; i < nitems; i++) {
    const int x = nodepos[2 * i], y = nodepos[2 * i + 1];
    if (works && positions)
      fuzz::require(x >= 0 && x < nxnodes && y >= 0 && y < nynodes);
    else
      fuzz::require(x == -5 && y == -5);
  }
  if (!works)
    for (double v : values) fuzz::require(v == marker);
  return 0;
}
