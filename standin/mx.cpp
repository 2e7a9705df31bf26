// libmx of the stand-in host: arrays and the calls that read and create them, and the frame of a
// call (its long jump on error, the arrays it created). An array lives in pages of its own,
// outside malloc, with its values flush against an inaccessible guard page: a counting allocator
// then sees only the plug-in's own blocks, and a read or write past the last value faults at once.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "standin.h"

struct mxArray_tag {
  standin::Class id;
  std::size_t rows, columns;
  bool sparse, complex;
  double first;   // element 0 of a sparse array, which may not be stored
  void* real;     // the stored values, in the class's own width
  double* imag;   // complex doubles only
  std::size_t mapped;  // bytes of the mapping that starts at this header
  mxArray_tag* newer;  // the arrays created during the current call, newest first
  bool temporary;      // created during the current call and not yet handed to the caller
};

namespace standin {
namespace {

std::size_t live = 0;

// The frame of the call in progress: where raise() jumps, its message, the arrays it created.
std::jmp_buf* frame = nullptr;
char message[512];
mxArray* created = nullptr;

std::size_t width(Class c) {
  switch (c) {
    case Class::Double: return sizeof(double);
    case Class::Single: return sizeof(float);
    case Class::Int8: case Class::Uint8: case Class::Logical: return 1;
    case Class::Int16: case Class::Char: return 2;
    case Class::Int32: return 4;
    case Class::Cell: case Class::Struct: return 0;
  }
  return 0;
}

bool isnumeric(Class c) { return c != Class::Logical && c != Class::Char && width(c) != 0; }

double element(const mxArray* a, std::size_t i) {
  const void* p = a->real;
  switch (a->id) {
    case Class::Double: return static_cast<const double*>(p)[i];
    case Class::Single: return static_cast<const float*>(p)[i];
    case Class::Int8: return static_cast<const std::int8_t*>(p)[i];
    case Class::Uint8: case Class::Logical: return static_cast<const std::uint8_t*>(p)[i];
    case Class::Int16: return static_cast<const std::int16_t*>(p)[i];
    case Class::Char: return static_cast<const std::uint16_t*>(p)[i];
    case Class::Int32: return static_cast<const std::int32_t*>(p)[i];
    case Class::Cell: case Class::Struct: break;
  }
  return 0.0;
}

// A double as an integer class holds it, as MATLAB converts: rounded to the nearest, halves away
// from zero, saturated at the ends of the range, NaN as 0.
template <class T>
T saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v <= std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  if (v >= std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  return static_cast<T>(std::round(v));
}

void store(mxArray* a, std::size_t i, double v) {
  void* p = a->real;
  switch (a->id) {
    case Class::Double: static_cast<double*>(p)[i] = v; break;
    case Class::Single: static_cast<float*>(p)[i] = static_cast<float>(v); break;
    case Class::Int8: static_cast<std::int8_t*>(p)[i] = saturate<std::int8_t>(v); break;
    case Class::Uint8: static_cast<std::uint8_t*>(p)[i] = saturate<std::uint8_t>(v); break;
    case Class::Logical: static_cast<std::uint8_t*>(p)[i] = v != 0; break;
    case Class::Int16: static_cast<std::int16_t*>(p)[i] = saturate<std::int16_t>(v); break;
    case Class::Char: static_cast<std::uint16_t*>(p)[i] = saturate<std::uint16_t>(v); break;
    case Class::Int32: static_cast<std::int32_t*>(p)[i] = saturate<std::int32_t>(v); break;
    case Class::Cell: case Class::Struct: break;
  }
}

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "stand-in host: %s\n", what);
  std::abort();
}

// Maps a header, count imaginary doubles (complex only) and count values of the class, the
// values ending where the guard page starts. Null when the size cannot be had.
mxArray* map(Class c, std::size_t rows, std::size_t columns, std::size_t count, bool complex) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t w = width(c), perelement = w + (complex ? sizeof(double) : 0);
  if (perelement != 0 && count > SIZE_MAX / 2 / perelement) return nullptr;
  const std::size_t bytes =
      sizeof(mxArray) + (complex ? (count + 1) * sizeof(double) : 0) + count * w;
  const std::size_t pages = (bytes + page - 1) / page;
  // Pages are committed when first written, so that a test may create an array larger than the
  // machine's memory as long as nobody writes it all.
  void* base = mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  char* guard = static_cast<char*>(base) + pages * page;
  if (mprotect(guard, page, PROT_NONE) != 0) fault("cannot protect a guard page");
  auto* a = new (base) mxArray{c, rows, columns, false, complex, 0.0, guard - count * w,
                               nullptr, (pages + 1) * page, nullptr, false};
  // The imaginary doubles lie below the values, aligned for doubles whatever the class's width.
  if (complex) {
    const std::uintptr_t values = reinterpret_cast<std::uintptr_t>(guard - count * w);
    a->imag = reinterpret_cast<double*>(values / alignof(double) * alignof(double)) - count;
  }
  live++;
  if (frame) {
    a->temporary = true;
    a->newer = created;
    created = a;
  }
  return a;
}

// Reclaims the arrays of the call that no slot holds; with failed, every one of them.
int endcall(mxArray* plhs[], int nslots, bool failed) {
  int reclaimed = 0;
  for (mxArray* a = created; a;) {
    mxArray* next = a->newer;
    bool kept = false;
    for (int s = 0; s < nslots && !failed; s++) kept |= plhs[s] == a;
    a->temporary = false;
    a->newer = nullptr;
    if (!kept) {
      destroy(a);
      reclaimed++;
    }
    a = next;
  }
  created = nullptr;
  return reclaimed;
}

}  // namespace

mxArray* create(Class c, std::size_t rows, std::size_t columns, const double* values, bool sparse,
                bool complex) {
  const std::size_t n = rows * columns;
  std::size_t count = width(c) == 0 ? 0 : n;
  if (sparse && values) {
    count = 0;
    for (std::size_t i = 0; i < n; i++) count += values[i] != 0;
  }
  mxArray* a = map(c, rows, columns, count, complex);
  if (!a) fault("cannot map a test array");
  a->sparse = sparse;
  a->first = sparse && values && n > 0 ? values[0] : 0.0;
  for (std::size_t i = 0, stored = 0; values && i < n && stored < count; i++)
    if (!sparse || values[i] != 0) store(a, stored++, values[i]);
  for (std::size_t i = 0; complex && i < count; i++) a->imag[i] = 1.0;
  return a;
}

void destroy(mxArray* a) {
  if (a->temporary) fault("an array of a call in progress was destroyed");
  live--;
  munmap(a, a->mapped);
}

std::size_t livearrays() { return live; }

Outcome call(MexFunction entry, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (frame) fault("a call inside a call");
  const int nslots = nlhs > 1 ? nlhs : 1;
  for (int s = 0; s < nslots; s++) plhs[s] = nullptr;
  std::jmp_buf jump;
  frame = &jump;
  if (setjmp(jump) != 0) {
    frame = nullptr;
    for (int s = 0; s < nslots; s++) plhs[s] = nullptr;
    return Outcome{message, endcall(plhs, nslots, true)};
  }
  entry(nlhs, plhs, nrhs, prhs);
  frame = nullptr;
  return Outcome{nullptr, endcall(plhs, nslots, false)};
}

void raise(const char* text) {
  if (!frame) fault(text);
  std::snprintf(message, sizeof message, "%s", text);
  std::longjmp(*frame, 1);
}

}  // namespace standin

using standin::Class;

extern "C" {

bool mxIsDouble(const mxArray* a) { return a->id == Class::Double; }
bool mxIsSparse(const mxArray* a) { return a->sparse; }
bool mxIsNumeric(const mxArray* a) { return standin::isnumeric(a->id); }
bool mxIsLogical(const mxArray* a) { return a->id == Class::Logical; }
std::size_t mxGetM(const mxArray* a) { return a->rows; }
std::size_t mxGetN(const mxArray* a) { return a->columns; }
std::size_t mxGetNumberOfElements(const mxArray* a) { return a->rows * a->columns; }

double* mxGetPr(const mxArray* a) {
  return standin::width(a->id) == 0 ? nullptr : static_cast<double*>(a->real);
}

double mxGetScalar(const mxArray* a) {
  if (standin::width(a->id) == 0 || a->rows * a->columns == 0)
    standin::fault("mxGetScalar of an array without an element to read");
  return a->sparse ? a->first : standin::element(a, 0);
}

// A size the host cannot give is the host's own error, raised like any other. (The name is that
// of the build's API: host/matlab.h.)
mxArray* mxCreateDoubleMatrix(std::size_t rows, std::size_t columns, mxComplexity flag) {
  const char* nomemory = "Out of memory. Type HELP MEMORY for your options.";
  if (columns != 0 && rows > SIZE_MAX / columns) standin::raise(nomemory);
  mxArray* a = standin::map(Class::Double, rows, columns, rows * columns, flag == mxCOMPLEX);
  if (!a) standin::raise(nomemory);
  return a;
}

}  // extern "C"
