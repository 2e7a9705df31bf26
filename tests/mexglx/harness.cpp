// The shared part of the tests of the MATLAB plug-ins (see harness.h).
#include "harness.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace mexglx {

Plugin load(const std::string& name, const std::string& path) {
  // The entry points start as null, so a file that fails to load still gives a Plugin with its
  // name and path. The handle is not kept or closed: the library stays loaded and the function
  // pointers stay valid after the return.
  Plugin p{name, path, nullptr, nullptr, nullptr};
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::printf("cannot load %s: %s\n", path.c_str(), dlerror());
    return p;
  }
  p.entry = reinterpret_cast<standin::MexFunction>(dlsym(handle, "mexFunction"));
  p.version = reinterpret_cast<const char* (*)()>(dlsym(handle, "mexVersion"));
  p.apiversion = reinterpret_cast<void (*)(unsigned*, unsigned*)>(
      dlsym(handle, "mexfilerequiredapiversion"));
  return p;
}

Array matrix(std::size_t rows, std::size_t columns, std::vector<double> values) {
  Array a;
  a.rows = rows;
  a.columns = columns;
  a.values = std::move(values);
  // Pads short input with zeros and cuts long input: matrix(1, 3, {}) holds three zeros, matrix(0,
  // 3, {}) holds nothing.
  a.values.resize(rows * columns);
  return a;
}

Array scalar(double value) { return matrix(1, 1, {value}); }

Array zeros(std::size_t rows, std::size_t columns) {
  Array a;
  a.rows = rows;
  a.columns = columns;
  return a;
}

Array of(standin::Class c, const Array& a) {
  Array b = a;
  b.c = c;
  return b;
}

Array sparse(const Array& a) {
  Array b = a;
  b.sparse = true;
  return b;
}

Array complex(const Array& a) {
  Array b = a;
  b.complex = true;
  return b;
}

Array text(const char* s) {
  Array a = matrix(1, std::strlen(s), {});
  // Through unsigned char, a byte above 127 becomes 128 to 255 instead of a negative value.
  for (std::size_t i = 0; s[i]; i++) a.values[i] = static_cast<unsigned char>(s[i]);
  return of(standin::Class::Char, a);
}

Array cell() { return of(standin::Class::Cell, matrix(1, 1, {})); }
Array record() { return of(standin::Class::Struct, matrix(1, 1, {})); }

Result run(const Plugin& p, int nlhs, const std::vector<Array>& inputs, long failat) {
  std::vector<mxArray*> in;
  for (const Array& a : inputs)
    in.push_back(standin::create(a.c, a.rows, a.columns, a.values.empty() ? nullptr : a.values.data(),
                                 a.sparse, a.complex));
  // Room for eight outputs, so nlhs must not exceed 8; slots the call leaves unset stay null and
  // are skipped below.
  mxArray* out[8] = {};
  std::vector<const mxArray*> args(in.begin(), in.end());

  // Armed only once the inputs and the argument list are built, and disarmed before the results
  // are copied, so the harness's own work stays out of the count that failat refers to.
  standin::allocator::arm(failat);
  const standin::Outcome o = standin::call(p.entry, nlhs, out, static_cast<int>(args.size()),
                                           args.data());
  const standin::allocator::Count blocks = standin::allocator::disarm();
  Result r{o.error ? o.error : "", {}, blocks, o.reclaimed};

  // Slot 0 is read even when nlhs is 0, because MATLAB lets a function set its first output then.
  for (int s = 0; s < (nlhs > 1 ? nlhs : 1); s++) {
    if (!out[s]) continue;
    Array a = matrix(mxGetM(out[s]), mxGetN(out[s]), {});
    if (!a.values.empty())
      std::memcpy(a.values.data(), mxGetPr(out[s]), a.values.size() * sizeof(double));
    r.outputs.push_back(a);
    standin::destroy(out[s]);
  }
  for (mxArray* a : in) standin::destroy(a);
  return r;
}

std::string released(const Result& r) {
  std::string why;
  if (r.blocks.live != 0) why += std::to_string(r.blocks.live) + " blocks not released; ";
  if (!r.error.empty() && !r.outputs.empty()) why += "outputs left after an error; ";
  // Reclaimed arrays count against a call only when it succeeded; after an error the host is
  // expected to clean them up.
  if (r.error.empty() && r.reclaimed != 0) why += "arrays created and not returned; ";
  if (standin::livearrays() != 0) why += "arrays outlive the call; ";
  return why;
}

// Comparing bytes makes 0.0 and -0.0 differ. Class, sparse and complex flags are not compared.
bool same(const Array& a, const Array& b) {
  return a.rows == b.rows && a.columns == b.columns && a.values.size() == b.values.size() &&
         (a.values.empty() ||
          std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)) == 0);
}

std::string show(const Array& a) {
  std::string s = std::to_string(a.rows) + "x" + std::to_string(a.columns) + " [";
  for (std::size_t i = 0; i < a.values.size() && i < 24; i++) {
    // The longest %.17g text of a finite double has 24 characters, as in -1.2345678901234567e-308;
    // with the space and the terminator that is 26.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%.17g", i ? " " : "", a.values[i]);
    s += buf;
  }
  return s + (a.values.size() > 24 ? " ...]" : "]");
}

namespace {
// One tally for the whole program, since each check call ends up here.
int passed = 0, failed = 0;
}

void check(bool ok, const std::string& name, const std::string& why) {
  if (ok) {
    passed++;
    return;
  }
  failed++;
  std::printf("FAIL %s%s%s\n", name.c_str(), why.empty() ? "" : ": ", why.c_str());
}

int summary() {
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

}  // namespace mexglx
