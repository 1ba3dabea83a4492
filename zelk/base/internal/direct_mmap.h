// DirectMmap and DirectMunmap: the mmap and munmap system calls made
// directly, without the C library's wrappers, for code that must not be seen
// by anything hooked into those wrappers (the signal-safe arena allocator,
// the poisoned page).
//
//   void* page = base_internal::DirectMmap(nullptr, size, PROT_NONE,
//                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
//   if (page == MAP_FAILED) ...   // errno says why
//
// Both are async-signal-safe and allocate nothing.  On 32-bit targets the
// call is mmap2, whose offset is given in pages.

#ifndef ZELK_BASE_INTERNAL_DIRECT_MMAP_H_
#define ZELK_BASE_INTERNAL_DIRECT_MMAP_H_

#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

// sysconf(_SC_PAGESIZE), read on first use and kept.  A racing first use
// reads the same value twice, which is harmless.
inline long DirectMmapPageSize() {
  static std::atomic<long> page_size{0};
  long size = page_size.load(std::memory_order_relaxed);
  if (size == 0) {
    size = sysconf(_SC_PAGESIZE);
    page_size.store(size, std::memory_order_relaxed);
  }
  return size;
}

inline void* DirectMmap(void* start, size_t length, int prot, int flags, int fd,
                        off_t offset) noexcept {
#if defined(SYS_mmap2)
  const long page_size = DirectMmapPageSize();
  if (offset < 0 || offset % page_size != 0) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  return reinterpret_cast<void*>(syscall(SYS_mmap2, start, length, prot, flags, fd,
                                         static_cast<unsigned long>(offset / page_size)));
#else
  return reinterpret_cast<void*>(syscall(SYS_mmap, start, length, prot, flags, fd, offset));
#endif
}

inline int DirectMunmap(void* start, size_t length) noexcept {
  return static_cast<int>(syscall(SYS_munmap, start, length));
}

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_DIRECT_MMAP_H_
