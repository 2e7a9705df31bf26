// The counting allocator (see allocator.h). The next allocator is found with dlsym(RTLD_NEXT),
// which may itself allocate: requests made while it is being looked up are served from a small
// static arena whose blocks are never released.
#include "allocator.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

using Malloc = void* (*)(std::size_t);
using Calloc = void* (*)(std::size_t, std::size_t);
using Realloc = void* (*)(void*, std::size_t);
using Free = void (*)(void*);

// The pointers stay null until lookup() has run, and each wrapper tests its own to decide between
// the arena and the next allocator.
Malloc next_malloc;
Calloc next_calloc;
Realloc next_realloc;
Free next_free;

alignas(std::max_align_t) char arena[4096];
std::size_t arena_used = 0;
bool looking_up = false;

bool armed = false;
long failat = 0;
standin::allocator::Count count;

void lookup() {
  // next_free is assigned last, so once it is set the other three lookups are done too. looking_up
  // stops the recursion when dlsym itself allocates and comes back through malloc or calloc.
  if (next_free || looking_up) return;
  looking_up = true;
  next_malloc = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "malloc"));
  next_calloc = reinterpret_cast<Calloc>(dlsym(RTLD_NEXT, "calloc"));
  next_realloc = reinterpret_cast<Realloc>(dlsym(RTLD_NEXT, "realloc"));
  next_free = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "free"));
  looking_up = false;
}

void* fromarena(std::size_t bytes) {
  const std::size_t align = alignof(std::max_align_t);
  // Rounding every size up keeps arena_used a multiple of the alignment, so the next block starts
  // aligned too: with an alignment of 16, a request for 20 bytes takes 32.
  bytes = (bytes + align - 1) / align * align;
  if (bytes > sizeof arena - arena_used) return nullptr;
  void* p = arena + arena_used;
  arena_used += bytes;
  return p;
}

bool inarena(const void* p) {
  return p >= static_cast<const void*>(arena) && p < static_cast<const void*>(arena + sizeof arena);
}

// Whether this allocation is the one chosen to fail; counts it.
bool failnow() {
  if (!armed) return false;
  count.taken++;
  // taken is already at least 1 here, so a failat of 0 never matches. Later allocations pass
  // again, because the count has moved beyond failat.
  if (count.taken != failat) return false;
  count.failed = true;
  return true;
}

void taken(const void* p) {
  if (armed && p) count.live++;
}

}  // namespace

namespace standin::allocator {

void arm(long fail) {
  count = Count{0, 0, false};
  failat = fail;
  armed = true;
}

Count disarm() {
  armed = false;
  return count;
}

}  // namespace standin::allocator

extern "C" {

void* malloc(std::size_t bytes) noexcept {
  lookup();
  if (!next_malloc) return fromarena(bytes);
  if (failnow()) return nullptr;
  void* p = next_malloc(bytes);
  taken(p);
  return p;
}

void* calloc(std::size_t n, std::size_t size) noexcept {
  lookup();
  if (!next_calloc) {
    // Dividing first keeps n * size from overflowing: for a size of 8, more than 512 elements are
    // refused before the product is formed.
    if (size != 0 && n > sizeof arena / size) return nullptr;
    void* p = fromarena(n * size);
    if (p) std::memset(p, 0, n * size);
    return p;
  }
  if (failnow()) return nullptr;
  void* p = next_calloc(n, size);
  taken(p);
  return p;
}

void* realloc(void* old, std::size_t bytes) noexcept {
  if (!old) return malloc(bytes);
  lookup();
  // An arena block has no recorded size and is unknown to the next allocator, so it cannot be
  // resized; the old block stays valid.
  if (inarena(old) || !next_realloc) return nullptr;
  if (bytes == 0) {
    free(old);
    return nullptr;
  }
  // A failure here leaves the old block untouched. A success leaves live alone, since one block
  // takes the place of another.
  if (failnow()) return nullptr;
  return next_realloc(old, bytes);
}

void free(void* p) noexcept {
  if (!p || inarena(p)) return;
  lookup();
  if (armed) count.live--;
  next_free(p);
}

}  // extern "C"
