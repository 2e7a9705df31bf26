// Fuzz target: clusterdistance by every rule letter over item lists that may be empty, repeat
// items, overlap or name items outside the data. Checks the documented signals: -1 for a bad
// list (before the rule is looked at), -2 for an unknown rule, and never below 0 for 'x'.
#include "input.h"

namespace {

// A list of item numbers, mostly valid; its length may be any count, negative included.
struct Items {
  int n;
  std::vector<int> items;
  bool valid;
  Items(fuzz::Input& in, int nitems) {
    n = in.count(-1, 6);
    items.resize(n >= 0 && n <= 6 ? n : 0);
    valid = n >= 1 && n <= 6;
    for (int& item : items) {
      item = in.count(-1, nitems);
      valid = valid && item >= 0 && item < nitems;
    }
    if (n > 6) n = 0;  // the list must hold n entries: keep the sizes that are out of reach safe
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input in(bytes, size);
  fuzz::Data d(in, 7, 7);
  Items first(in, d.nitems()), second(in, d.nitems());
  const char metric = in.letter(fuzz::kMetrics);
  const char method = in.letter("amsxv");
  const double result = clusterdistance(d.nrows, d.ncols, d.data(), d.mask(), d.weight.data(),
                                        first.n, second.n, first.items.data(),
                                        second.items.data(), metric, method, d.transpose);
  const bool known = method == 'a' || method == 'm' || method == 's' || method == 'x' || method == 'v';
  if (!first.valid || !second.valid)
    fuzz::require(result == -1);
  else if (!known)
    fuzz::require(result == -2);
  else if (method == 'x')
    fuzz::require(result >= 0);
  return 0;
}
