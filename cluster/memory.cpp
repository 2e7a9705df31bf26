// The library's one allocation layer: overflow-checked sizes over malloc and free, and the test of
// whether a size can fit at all. Built with CLUSTER_ALLOC_HOOK (tests only) it can fail a chosen
// allocation, counts live blocks and can pretend a memory limit, so that tests can prove every
// failure path reports its signal and releases everything.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "usablememory.h"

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

bool fitsinmemory(std::uint64_t bytes) {
#ifdef CLUSTER_ALLOC_HOOK
  const std::uint64_t pretended = allochook().memorylimit.load();
  if (pretended != 0 && bytes > common::kAlwaysFits && bytes > pretended) return false;
#endif
  return common::fitsinmemory(bytes);
}

}  // namespace cluster
