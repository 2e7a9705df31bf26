// The library's one allocation layer: overflow-checked sizes over malloc and free. Built with
// CLUSTER_ALLOC_HOOK (tests only) it can fail a chosen allocation and counts live blocks, so that
// tests can prove every failure path reports its signal and releases everything.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "internal.h"

namespace cluster {

#ifdef CLUSTER_ALLOC_HOOK
AllocHook& allochook() {
  static AllocHook hook;
  return hook;
}
#endif

void* allocate(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
#ifdef CLUSTER_ALLOC_HOOK
  AllocHook& hook = allochook();
  if (hook.count.fetch_add(1) + 1 == hook.fail_at.load()) return nullptr;
#endif
  std::size_t bytes = count * size;
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
#ifdef CLUSTER_ALLOC_HOOK
  if (p) ++hook.live;
#endif
  return p;
}

void* allocatezeroed(std::size_t count, std::size_t size) {
  void* p = allocate(count, size);
  if (p) std::memset(p, 0, count * size);
  return p;
}

void release(void* p) {
#ifdef CLUSTER_ALLOC_HOOK
  if (p) --allochook().live;
#endif
  std::free(p);
}

}  // namespace cluster
