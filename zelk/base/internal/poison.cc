// The poisoned pointer: an address whose page faults on any access.

#include "zelk/base/internal/poison.h"

#include <sys/mman.h>

#include <cstdint>

#include "zelk/base/internal/direct_mmap.h"
#include "zelk/base/internal/errno_saver.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

void* InitializePoisonedPointerInternal() {
  const ErrnoSaver errno_saver;
  const size_t page_size = static_cast<size_t>(DirectMmapPageSize());
  void* page = DirectMmap(nullptr, page_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(0xBAD0BAD0u));
  }
  return static_cast<char*>(page) + page_size / 2;
}

}  // namespace base_internal
ZELK_NAMESPACE_END
