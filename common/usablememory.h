// The memory this process can use at most: the bound that work growing with the square of its items
// is checked against before anything is allocated. Linux hands out address space it does not have
// and a memory cgroup enforces its limit only when pages are touched, so an allocation that cannot
// be honoured often succeeds and the process is killed later, while the pages are filled. A size
// larger than this bound can never be held; refusing it up front turns that kill into the caller's
// out-of-memory signal. No allocation, no exception, no environment variable. (The library's tests
// pretend a limit through its allocation hook, cluster/internal.h.)
#ifndef COMMON_USABLEMEMORY_H
#define COMMON_USABLEMEMORY_H

#include <cstdint>

namespace common {

// Byte counts that saturate: a product or sum too large for 64 bits is kTooLarge, which is more
// than any process can hold, so sizes of any shape compare safely with usablememory().
constexpr std::uint64_t kTooLarge = UINT64_MAX;

constexpr std::uint64_t bytesof(std::uint64_t count, std::uint64_t size) {
  return size != 0 && count > kTooLarge / size ? kTooLarge : count * size;
}

constexpr std::uint64_t plusbytes(std::uint64_t a, std::uint64_t b) {
  return a > kTooLarge - b ? kTooLarge : a + b;
}

// The least of: the physical memory, the limit of the process's memory cgroup and of each of its
// ancestors (cgroup v1 memory.limit_in_bytes, v2 memory.max), the soft limits RLIMIT_AS and
// RLIMIT_DATA, and what the address space can hold. A limit that is absent or cannot be read is no
// limit. Read afresh at every call: a few system calls and no allocation. Always below kTooLarge.
std::uint64_t usablememory();

// Structures of up to a mebibyte are taken as fitting without a look at the limits: no limit that
// small leaves a process room to run, and reading the limits (tens of microseconds) would cost
// more than building them.
constexpr std::uint64_t kAlwaysFits = std::uint64_t(1) << 20;

// Whether a structure of bytes bytes could be held at all, with nothing else in memory.
inline bool fitsinmemory(std::uint64_t bytes) {
  return bytes <= kAlwaysFits || bytes <= usablememory();
}

// The tightest memory limit of the cgroups named in cgroupfile (the format of /proc/self/cgroup),
// found through the mounts listed in mountinfofile (the format of /proc/self/mountinfo): the
// limit of the process's own cgroup and of every ancestor up to the root of the mount. kTooLarge
// when no limit is set or none can be read. usablememory() reads the process's own files.
std::uint64_t cgrouplimit(const char* cgroupfile, const char* mountinfofile);

}  // namespace common

#endif
