// LowLevelAlloc: a small allocator for code that cannot use the ordinary
// heap: the synchronization layer (thread identities, lock bookkeeping, the
// lock-order graph) and stack-trace support.  Memory comes straight from the
// kernel with mmap; malloc is never called.
//
//   using zelk::base_internal::LowLevelAlloc;
//   LowLevelAlloc::Arena* arena =
//       LowLevelAlloc::NewArena(LowLevelAlloc::kAsyncSignalSafe);
//   void* p = LowLevelAlloc::AllocWithArena(64, arena);
//   ...
//   LowLevelAlloc::Free(p);                // the arena comes from the block
//   bool gone = LowLevelAlloc::DeleteArena(arena);   // true: all was freed
//
// Each arena has its own spin lock.  The operations of an arena made with
// kAsyncSignalSafe block every signal while they hold that lock, so a signal
// handler may allocate from it and free into it.  Returned memory is aligned
// to the block header size (16 bytes on 32-bit targets, 32 on 64-bit ones).
// Misuse (a double free, a corrupted header, an impossible size) ends the
// process with a raw check; nothing is reported as a return value.

#ifndef ZELK_BASE_INTERNAL_LOW_LEVEL_ALLOC_H_
#define ZELK_BASE_INTERNAL_LOW_LEVEL_ALLOC_H_

#include <cstddef>
#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

class LowLevelAlloc {
 public:
  struct Arena;

  // Flags of NewArena().
  enum : uint32_t {
    // Kept for the interface; this build has no allocation hooks to call.
    kCallMallocHook = 0x0001,
    // All signals are blocked while the arena's lock is held.
    kAsyncSignalSafe = 0x0002,
  };

  // request bytes from DefaultArena(); null for a request of 0.
  static void* Alloc(size_t request);
  // request bytes from arena, which must not be null; null for 0.
  static void* AllocWithArena(size_t request, Arena* arena);
  // Returns a block to its arena.  Null is ignored.
  static void Free(void* p);

  // A new, empty arena.
  static Arena* NewArena(uint32_t flags);
  // Returns the arena's memory to the kernel and destroys it, or does
  // nothing and returns false while it has live allocations.  The default
  // arenas may not be deleted.
  static bool DeleteArena(Arena* arena);

  // The arena of Alloc() (flags kCallMallocHook); never deleted.
  static Arena* DefaultArena();

  LowLevelAlloc() = delete;
};

// Creates the process-wide signal-safe arena once; later calls do nothing.
void InitSigSafeArena();
// That arena, or null before InitSigSafeArena().
LowLevelAlloc::Arena* SigSafeArena();

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_LOW_LEVEL_ALLOC_H_
