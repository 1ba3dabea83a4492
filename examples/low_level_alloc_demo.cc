/*
 * Measures an arena from outside by comparing the process's writable mappings before and after its
 * use. The baseline is taken once the arena exists but before its first allocation, and the arena
 * can go only after its blocks are freed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "demo.h"
#include "zelk/base/internal/low_level_alloc.h"

namespace {

// Bytes of the process's mappings that are readable and writable, from
// /proc/self/maps.
long long WritableMappedBytes() {
  // Static, so that taking a measurement allocates no heap memory that would show up in the
  // result.
  static char buffer[1 << 20];
  long long total = 0;
  const int fd = open("/proc/self/maps", O_RDONLY);
  if (fd < 0) return -1;
  size_t length = 0;
  ssize_t n;
  // One read may return only part of the listing, so reading goes on until it yields nothing; one
  // byte stays free for the terminator.
  while (length < sizeof(buffer) - 1 &&
         (n = read(fd, buffer + length, sizeof(buffer) - 1 - length)) > 0) {
    length += static_cast<size_t>(n);
  }
  close(fd);
  buffer[length] = '\0';
  for (char* line = buffer; line != nullptr && *line != '\0';) {
    unsigned long long start, end;
    char perms[5] = {};
    // A line starting "1000-3000 rw-p" adds 0x2000, or 8192 bytes.
    if (std::sscanf(line, "%llx-%llx %4s", &start, &end, perms) == 3 &&
        std::strncmp(perms, "rw", 2) == 0) {
      total += static_cast<long long>(end - start);
    }
    line = std::strchr(line, '\n');
    if (line != nullptr) ++line;
  }
  return total;
}

}  // namespace

ZELK_DEMO(low_level_alloc, "Arena allocator: mmap-backed arenas below the heap") {
  using zelk::base_internal::LowLevelAlloc;
  LowLevelAlloc::Arena* arena = LowLevelAlloc::NewArena(LowLevelAlloc::kAsyncSignalSafe);
  const long long before = WritableMappedBytes();

  auto* a = static_cast<char*>(LowLevelAlloc::AllocWithArena(1, arena));
  auto* b = static_cast<char*>(LowLevelAlloc::AllocWithArena(1, arena));
  std::cout << "two 1-byte blocks from a fresh signal-safe arena lie " << (b - a)
            << " bytes apart (header " << 4 * sizeof(void*) << " + payload)\n";

  std::vector<void*> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(LowLevelAlloc::AllocWithArena(5000, arena));
  // The 102 are a, b and the 100 in blocks, whose payload alone is 500000 bytes, about 488 KiB.
  std::cout << "102 blocks live: the arena maps " << (WritableMappedBytes() - before) / 1024
            << " KiB in chunks of at least 16 pages\n";
  // The arena has to survive this call, since the frees and the second DeleteArena below still use
  // it.
  std::cout << "DeleteArena with live blocks: " << std::boolalpha
            << LowLevelAlloc::DeleteArena(arena) << "\n";
  for (void* p : blocks) LowLevelAlloc::Free(p);
  LowLevelAlloc::Free(a);
  LowLevelAlloc::Free(b);
  const bool deleted = LowLevelAlloc::DeleteArena(arena);
  std::cout << "after freeing them all: DeleteArena " << deleted << ", "
            << (WritableMappedBytes() - before) / 1024 << " KiB still mapped for it\n";
}
