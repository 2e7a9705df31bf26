// The usable memory of the process: physical memory, memory cgroup limits, resource limits and
// the address space, the least of them. Files are read with plain system calls into fixed buffers
// on the stack; anything missing, unreadable or too long to hold is taken as no limit, so the
// bound only ever errs towards allowing work.
#include "usablememory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace common {
namespace {

// No process addresses more bytes than its size_t counts, nor more than 2^63 on any 64-bit system;
// the second bound keeps usablememory() below kTooLarge.
constexpr std::uint64_t kAddressSpace =
    SIZE_MAX < UINT64_MAX / 2 ? static_cast<std::uint64_t>(SIZE_MAX) : UINT64_MAX / 2;

constexpr std::size_t kPathSize = 1024;

std::uint64_t least(std::uint64_t a, std::uint64_t b) { return a < b ? a : b; }

// read() that an interrupting signal does not cut short.
ssize_t readsome(int fd, char* buffer, std::size_t size) {
  ssize_t got;
  do got = read(fd, buffer, size);
  while (got < 0 && errno == EINTR);
  return got;
}

// The lines of a file, one at a time, in a fixed buffer. A line longer than the buffer is skipped
// whole; a file that cannot be opened has no lines.
class LineReader {
 public:
  explicit LineReader(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {}
  ~LineReader() {
    if (fd_ >= 0) close(fd_);
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line without its newline (modifiable until the next call), or null at the end.
  char* next() {
    std::size_t length = 0;
    bool overlong = false;
    for (;;) {
      if (begin_ == end_ && !refill()) {
        if (length == 0 || overlong) return nullptr;
        line_[length] = '\0';
        return line_;
      }
      const char c = chunk_[begin_++];
      if (c == '\n') {
        if (!overlong) {
          line_[length] = '\0';
          return line_;
        }
        length = 0;
        overlong = false;
      } else if (length + 1 < sizeof line_) {
        line_[length++] = c;
      } else {
        overlong = true;
      }
    }
  }

 private:
  bool refill() {
    const ssize_t got = fd_ < 0 ? -1 : readsome(fd_, chunk_, sizeof chunk_);
    if (got <= 0) return false;
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
  }

  int fd_;
  std::size_t begin_ = 0, end_ = 0;
  char chunk_[1024];
  char line_[4096];
};

// Copies text into a buffer of kPathSize; false when it does not fit.
bool copypath(char* to, const char* text) {
  const std::size_t length = std::strlen(text);
  if (length >= kPathSize) return false;
  std::memcpy(to, text, length + 1);
  return true;
}

// Whether word is one of the comma-separated words of list.
bool hasword(const char* list, const char* word) {
  const std::size_t length = std::strlen(word);
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, ',');
    const std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (n == length && std::strncmp(p, word, n) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

// mountinfo writes a space, tab, newline or backslash of a path as a backslash and three octal
// digits; this turns them back in place.
void unescape(char* text) {
  char* out = text;
  for (const char* p = text; *p; ++out) {
    if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' &&
        p[3] <= '7') {
      *out = static_cast<char>((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
      p += 4;
    } else {
      *out = *p++;
    }
  }
  *out = '\0';
}

// One hierarchy of memory cgroups: where it is mounted, which of its cgroups the mount shows at
// its mount point, and the cgroup of the process in it.
struct Hierarchy {
  const char* limitfile;  // memory.limit_in_bytes (v1) or memory.max (v2)
  bool mounted = false, member = false;
  char root[kPathSize], mountpoint[kPathSize], cgroup[kPathSize];
};

// The decimal number that a limit file holds; kTooLarge for "max", anything else, or no file.
std::uint64_t readlimit(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kTooLarge;
  char text[32];
  const ssize_t got = readsome(fd, text, sizeof text);
  close(fd);
  if (got <= 0) return kTooLarge;
  std::uint64_t value = 0;
  ssize_t i = 0;
  for (; i < got && text[i] >= '0' && text[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (value > (kTooLarge - digit) / 10) return kTooLarge;
    value = value * 10 + digit;
  }
  if (i == 0 || (i < got && text[i] != '\n')) return kTooLarge;
  return value;
}

// The least limit of the process's cgroup in one hierarchy and of its ancestors up to the mount
// point. A cgroup that the mount does not show (outside its root) gives no limit.
std::uint64_t hierarchylimit(const Hierarchy& h) {
  if (!h.mounted || !h.member) return kTooLarge;
  const char* below = h.cgroup;  // the process's cgroup relative to the mount's root
  if (std::strcmp(h.root, "/") != 0) {
    const std::size_t length = std::strlen(h.root);
    if (std::strncmp(h.cgroup, h.root, length) != 0 ||
        (h.cgroup[length] != '\0' && h.cgroup[length] != '/'))
      return kTooLarge;
    below = h.cgroup + length;
  }
  char path[2 * kPathSize + 32];
  const std::size_t base = std::strlen(h.mountpoint);
  std::size_t length = base;
  std::memcpy(path, h.mountpoint, base);
  for (const char* p = below; *p; ++p)
    if (!(*p == '/' && (length == 0 || path[length - 1] == '/'))) path[length++] = *p;
  while (length > base && path[length - 1] == '/') --length;

  std::uint64_t limit = kTooLarge;
  for (;;) {
    path[length] = '\0';
    char file[sizeof path + 32];
    std::memcpy(file, path, length);
    file[length] = '/';
    std::strcpy(file + length + 1, h.limitfile);
    limit = least(limit, readlimit(file));
    if (length <= base) break;
    while (length > base && path[length - 1] != '/') --length;  // up to the parent
    while (length > base && path[length - 1] == '/') --length;
  }
  return limit;
}

std::uint64_t physicalmemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), pagesize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pagesize <= 0) return kTooLarge;
  return bytesof(static_cast<std::uint64_t>(pages), static_cast<std::uint64_t>(pagesize));
}

std::uint64_t resourcelimit(int resource) {
  struct rlimit limit;
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kTooLarge;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

std::uint64_t cgrouplimit(const char* cgroupfile, const char* mountinfofile) {
  Hierarchy v1, v2;
  v1.limitfile = "memory.limit_in_bytes";
  v2.limitfile = "memory.max";

  // Lines of hierarchy-id:controllers:path; v2 is hierarchy 0 with no controllers.
  for (LineReader cgroups(cgroupfile); char* line = cgroups.next();) {
    char* controllers = std::strchr(line, ':');
    char* path = controllers ? std::strchr(controllers + 1, ':') : nullptr;
    if (!path) continue;
    *controllers++ = '\0';
    *path++ = '\0';
    Hierarchy* h = nullptr;
    if (std::strcmp(line, "0") == 0 && *controllers == '\0') h = &v2;
    else if (hasword(controllers, "memory")) h = &v1;
    if (h && !h->member) h->member = copypath(h->cgroup, path);
  }

  // Fields: id parent device root mountpoint options [optional...] - type source superoptions.
  for (LineReader mounts(mountinfofile); char* line = mounts.next();) {
    char* field[16];
    int nfields = 0;
    char* rest;
    for (char* token = strtok_r(line, " ", &rest); token && nfields < 16;
         token = strtok_r(nullptr, " ", &rest))
      field[nfields++] = token;
    int dash = 5;
    while (dash < nfields && std::strcmp(field[dash], "-") != 0) ++dash;
    if (dash + 3 >= nfields) continue;
    const char* type = field[dash + 1];
    const char* superoptions = field[dash + 3];
    Hierarchy* h = nullptr;
    if (std::strcmp(type, "cgroup2") == 0) h = &v2;
    else if (std::strcmp(type, "cgroup") == 0 && hasword(superoptions, "memory")) h = &v1;
    if (!h || h->mounted) continue;
    unescape(field[3]);
    unescape(field[4]);
    h->mounted = copypath(h->root, field[3]) && copypath(h->mountpoint, field[4]);
  }
  return least(hierarchylimit(v1), hierarchylimit(v2));
}

std::uint64_t usablememory() {
  std::uint64_t limit = least(kAddressSpace, physicalmemory());
  limit = least(limit, cgrouplimit("/proc/self/cgroup", "/proc/self/mountinfo"));
  limit = least(limit, resourcelimit(RLIMIT_AS));
  limit = least(limit, resourcelimit(RLIMIT_DATA));
  return limit;
}

}  // namespace common
