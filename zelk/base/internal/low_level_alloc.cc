// The arena allocator.
//
// An arena owns mappings of at least 16 pages taken with mmap.  Every byte of
// a mapping belongs to exactly one block, allocated or free:
//
//   block:  +------+-------+-------+--------+------------------------------+
//           | size | magic | arena | filler |  caller's memory ...         |
//           +------+-------+-------+--------+------------------------------+
//           \______ Header: four words ____/ ^ pointer returned by Alloc()
//
//   free:   | Header ...                    | levels | next[0 .. levels-1] |
//
// size counts the whole block, header included; magic is a guard constant
// XORed with the header's own address (kMagicAllocated or its complement
// kMagicUnallocated), so a header copied elsewhere no longer validates.
//
// Free blocks are kept in a skip list ordered by address, headed by the
// arena's dummy node `freelist` (size 0).  A free block of size s has about
// log2(s / min_size) + a geometric random number of levels, so a first-fit
// search for a request of size r starts on level log2(r / min_size), which
// only blocks of at least about that size reach.
//
// Invariants, with the arena's lock held:
//   - the list is sorted by address and holds no two adjacent blocks: a block
//     joins its neighbours when it is freed (coalescing), so once everything
//     is free the list holds whole mappings again, which DeleteArena unmaps;
//   - every size is a multiple of round_up (the header size, a power of two)
//     and at least min_size = 2 * round_up, which holds a free block's level
//     count and one pointer; blocks start on round_up boundaries;
//   - allocation_count is the number of allocated blocks.
//
// Size arithmetic is checked for overflow at every step: a request near
// SIZE_MAX is a fatal raw check, not a wrapped small size.

#include "zelk/base/internal/low_level_alloc.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>

#include "zelk/base/call_once.h"
#include "zelk/base/internal/direct_mmap.h"
#include "zelk/base/internal/errno_saver.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/internal/spinlock.h"

#ifndef PR_SET_VMA
#define PR_SET_VMA 0x53564d41
#endif
#ifndef PR_SET_VMA_ANON_NAME
#define PR_SET_VMA_ANON_NAME 0
#endif

ZELK_NAMESPACE_BEGIN
namespace base_internal {
namespace {

constexpr int kMaxLevel = 30;

struct Header {
  uintptr_t size;
  uintptr_t magic;
  LowLevelAlloc::Arena* arena;
  void* filler_for_alignment;
};

struct AllocList {
  Header header;
  // Present in free blocks only: the caller's memory while allocated.
  int levels;
  AllocList* next[kMaxLevel];
};

// The smallest power of two that holds a header.
constexpr size_t HeaderRoundUp() {
  size_t round_up = 1;
  while (round_up < sizeof(Header)) round_up += round_up;
  return round_up;
}
constexpr size_t kRoundUp = HeaderRoundUp();
constexpr size_t kMinSize = 2 * kRoundUp;
static_assert(kRoundUp == sizeof(Header), "the caller's memory must start on a round_up boundary");
static_assert(kMinSize >= offsetof(AllocList, next) + sizeof(AllocList*),
              "a split tail must hold its level count and one pointer");

constexpr uint32_t kMagicAllocated = 0x6d3e91c5;
constexpr uint32_t kMagicUnallocated = ~kMagicAllocated;

inline uintptr_t Magic(uintptr_t magic, Header* ptr) {
  return magic ^ reinterpret_cast<uintptr_t>(ptr);
}

}  // namespace

struct LowLevelAlloc::Arena {
  explicit Arena(uint32_t flags_value)
      : mu(kScheduleKernelOnly),
        allocation_count(0),
        flags(flags_value),
        pagesize(static_cast<size_t>(sysconf(_SC_PAGESIZE))),
        round_up(kRoundUp),
        min_size(kMinSize),
        random(0) {
    freelist.header.size = 0;
    freelist.header.magic = Magic(kMagicUnallocated, &freelist.header);
    freelist.header.arena = this;
    freelist.header.filler_for_alignment = nullptr;
    freelist.levels = 0;
    for (AllocList*& next : freelist.next) next = nullptr;
  }

  SpinLock mu;
  AllocList freelist;
  int32_t allocation_count;
  uint32_t flags;
  size_t pagesize;
  size_t round_up;
  size_t min_size;
  uint32_t random;
};

namespace {

using Arena = LowLevelAlloc::Arena;

// The three static arenas, built together on first use and never destroyed.
alignas(Arena) unsigned char default_arena_storage[sizeof(Arena)];
alignas(Arena) unsigned char unhooked_arena_storage[sizeof(Arena)];
alignas(Arena) unsigned char unhooked_async_sig_safe_arena_storage[sizeof(Arena)];
ZELK_CONST_INIT once_flag create_globals_once;

void CreateGlobalArenas() {
  new (&default_arena_storage) Arena(LowLevelAlloc::kCallMallocHook);
  new (&unhooked_arena_storage) Arena(0);
  new (&unhooked_async_sig_safe_arena_storage) Arena(LowLevelAlloc::kAsyncSignalSafe);
}

Arena* GlobalArena(unsigned char* storage) {
  LowLevelCallOnce(&create_globals_once, CreateGlobalArenas);
  return std::launder(reinterpret_cast<Arena*>(storage));
}

Arena* UnhookedArena() { return GlobalArena(unhooked_arena_storage); }
Arena* UnhookedAsyncSigSafeArena() { return GlobalArena(unhooked_async_sig_safe_arena_storage); }

std::atomic<Arena*> sig_safe_arena{nullptr};

// The arena section: the arena's lock, with every signal blocked first for
// a signal-safe arena.  Leave() must be called before the object dies.
class ArenaLock {
 public:
  explicit ArenaLock(Arena* arena) : arena_(arena) {
    if ((arena->flags & LowLevelAlloc::kAsyncSignalSafe) != 0) {
      sigset_t all;
      sigfillset(&all);
      mask_valid_ = pthread_sigmask(SIG_BLOCK, &all, &mask_) == 0;
    }
    arena_->mu.lock();
  }
  ArenaLock(const ArenaLock&) = delete;
  ArenaLock& operator=(const ArenaLock&) = delete;
  ~ArenaLock() { ZELK_RAW_CHECK(left_, "haven't left Arena region"); }

  void Leave() {
    arena_->mu.unlock();
    if (mask_valid_) {
      const int err = pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
      if (err != 0) ZELK_RAW_LOG(FATAL, "pthread_sigmask failed: %d", err);
    }
    left_ = true;
  }

 private:
  Arena* arena_;
  bool left_ = false;
  bool mask_valid_ = false;
  sigset_t mask_;
};

inline uintptr_t CheckedAdd(uintptr_t a, uintptr_t b) {
  const uintptr_t sum = a + b;
  ZELK_RAW_CHECK(sum >= a, "LowLevelAlloc arithmetic overflow");
  return sum;
}

// addr rounded up to a multiple of align, a power of two.
inline uintptr_t RoundUp(uintptr_t addr, uintptr_t align) {
  return CheckedAdd(addr, align - 1) & ~(align - 1);
}

// How often size can be halved before it is <= base.
int IntLog2(size_t size, size_t base) {
  int result = 0;
  for (size_t i = size; i > base; i >>= 1) ++result;
  return result;
}

// A geometric random number >= 1: P(n) = 2^-n.
int Random(uint32_t* state) {
  uint32_t r = *state;
  int result = 1;
  while ((((r = r * 1103515245u + 12345u) >> 30) & 1) == 0) ++result;
  *state = r;
  return result;
}

// The number of levels of a node of the given size: for a request without
// random (the lowest level a fitting free block has), for a free block with.
int SkiplistLevels(size_t size, size_t base, uint32_t* random) {
  const size_t max_fit = (size - offsetof(AllocList, next)) / sizeof(AllocList*);
  size_t level = static_cast<size_t>(IntLog2(size, base)) +
                 static_cast<size_t>(random != nullptr ? Random(random) : 1);
  if (level > max_fit) level = max_fit;
  if (level > kMaxLevel - 1) level = kMaxLevel - 1;
  ZELK_RAW_CHECK(level >= 1, "block not big enough for even one level");
  return static_cast<int>(level);
}

// Fills prev[] with the last node below e on each level of the list at head;
// returns the level-0 node at or after e.
AllocList* SkiplistSearch(AllocList* head, AllocList* e, AllocList** prev) {
  AllocList* p = head;
  for (int level = head->levels - 1; level >= 0; --level) {
    for (AllocList* n; (n = p->next[level]) != nullptr && n < e; p = n) {
    }
    prev[level] = p;
  }
  return head->levels == 0 ? nullptr : prev[0]->next[0];
}

void SkiplistInsert(AllocList* head, AllocList* e, AllocList** prev) {
  SkiplistSearch(head, e, prev);
  for (; head->levels < e->levels; ++head->levels) prev[head->levels] = head;
  for (int i = 0; i != e->levels; ++i) {
    e->next[i] = prev[i]->next[i];
    prev[i]->next[i] = e;
  }
}

void SkiplistDelete(AllocList* head, AllocList* e, AllocList** prev) {
  AllocList* found = SkiplistSearch(head, e, prev);
  ZELK_RAW_CHECK(e == found, "element not in freelist");
  for (int i = 0; i != e->levels && prev[i]->next[i] == e; ++i) {
    prev[i]->next[i] = e->next[i];
  }
  while (head->levels > 0 && head->next[head->levels - 1] == nullptr) {
    --head->levels;
  }
}

// The node after prev on level i, validated.
AllocList* Next(int i, AllocList* prev, Arena* arena) {
  ZELK_RAW_CHECK(i < prev->levels, "too few levels in Next()");
  AllocList* next = prev->next[i];
  if (next != nullptr) {
    ZELK_RAW_CHECK(next->header.magic == Magic(kMagicUnallocated, &next->header),
                   "bad magic number in Next()");
    ZELK_RAW_CHECK(next->header.arena == arena, "bad arena pointer in Next()");
    if (prev != &arena->freelist) {
      ZELK_RAW_CHECK(prev < next, "unordered freelist");
      ZELK_RAW_CHECK(
          reinterpret_cast<char*>(prev) + prev->header.size < reinterpret_cast<char*>(next),
          "malformed freelist");
    }
  }
  return next;
}

// Merges a with its level-0 successor if that starts where a ends.
void Coalesce(AllocList* a) {
  AllocList* n = a->next[0];
  if (n != nullptr && reinterpret_cast<char*>(a) + a->header.size == reinterpret_cast<char*>(n)) {
    Arena* arena = a->header.arena;
    ZELK_RAW_CHECK(arena->mu.IsHeld(), "thread should hold the lock on SpinLock");
    a->header.size += n->header.size;
    n->header.magic = 0;
    n->header.arena = nullptr;
    AllocList* prev[kMaxLevel];
    SkiplistDelete(&arena->freelist, n, prev);
    SkiplistDelete(&arena->freelist, a, prev);
    a->levels = SkiplistLevels(a->header.size, arena->min_size, &arena->random);
    SkiplistInsert(&arena->freelist, a, prev);
  }
}

// Puts the allocated block whose caller's memory is v into arena's list and
// joins it with its neighbours.  The arena's lock is held.
void AddToFreelist(void* v, Arena* arena) {
  AllocList* f = reinterpret_cast<AllocList*>(reinterpret_cast<char*>(v) - sizeof(Header));
  ZELK_RAW_CHECK(f->header.magic == Magic(kMagicAllocated, &f->header),
                 "bad magic number in AddToFreelist()");
  ZELK_RAW_CHECK(f->header.arena == arena, "bad arena pointer in AddToFreelist()");
  f->levels = SkiplistLevels(f->header.size, arena->min_size, &arena->random);
  AllocList* prev[kMaxLevel];
  SkiplistInsert(&arena->freelist, f, prev);
  f->header.magic = Magic(kMagicUnallocated, &f->header);
  Coalesce(f);        // maybe join the successor
  Coalesce(prev[0]);  // maybe join the predecessor
}

// size bytes of fresh memory for arena, named for the process's maps.
void* MapPages(Arena* arena, size_t size) {
  const ErrnoSaver errno_saver;  // the caller may be a signal handler
  void* pages;
  if ((arena->flags & LowLevelAlloc::kAsyncSignalSafe) != 0) {
    pages = DirectMmap(nullptr, size, PROT_WRITE | PROT_READ, MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
  } else {
    pages = mmap(nullptr, size, PROT_WRITE | PROT_READ, MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
  }
  if (pages == MAP_FAILED) ZELK_RAW_LOG(FATAL, "mmap error: %d", errno);
  // Kernels without named anonymous mappings refuse this; that is fine.
  prctl(PR_SET_VMA, PR_SET_VMA_ANON_NAME, pages, size, "zelk");
  return pages;
}

}  // namespace

void* LowLevelAlloc::AllocWithArena(size_t request, Arena* arena) {
  ZELK_RAW_CHECK(arena != nullptr, "must pass a valid arena");
  if (request == 0) return nullptr;
  ArenaLock section(arena);
  const size_t req_rnd = RoundUp(CheckedAdd(request, sizeof(Header)), arena->round_up);
  AllocList* s;
  for (;;) {
    const int i = SkiplistLevels(req_rnd, arena->min_size, nullptr) - 1;
    if (i < arena->freelist.levels) {
      AllocList* before = &arena->freelist;
      while ((s = Next(i, before, arena)) != nullptr && s->header.size < req_rnd) {
        before = s;
      }
      if (s != nullptr) break;
    }
    // Map more memory without the lock (signals stay blocked), then search
    // again: another thread may have freed or mapped meanwhile.
    const size_t new_pages_size = RoundUp(req_rnd, arena->pagesize * 16);
    arena->mu.unlock();
    void* new_pages = MapPages(arena, new_pages_size);
    arena->mu.lock();
    s = reinterpret_cast<AllocList*>(new_pages);
    s->header.size = new_pages_size;
    s->header.magic = Magic(kMagicAllocated, &s->header);
    s->header.arena = arena;
    AddToFreelist(&s->levels, arena);
  }
  AllocList* prev[kMaxLevel];
  SkiplistDelete(&arena->freelist, s, prev);
  if (CheckedAdd(req_rnd, arena->min_size) <= s->header.size) {
    AllocList* n = reinterpret_cast<AllocList*>(req_rnd + reinterpret_cast<char*>(s));
    n->header.size = s->header.size - req_rnd;
    n->header.magic = Magic(kMagicAllocated, &n->header);
    n->header.arena = arena;
    s->header.size = req_rnd;
    AddToFreelist(&n->levels, arena);
  }
  s->header.magic = Magic(kMagicAllocated, &s->header);
  ZELK_RAW_CHECK(s->header.arena == arena, "");
  ++arena->allocation_count;
  section.Leave();
  return &s->levels;
}

void* LowLevelAlloc::Alloc(size_t request) { return AllocWithArena(request, DefaultArena()); }

void LowLevelAlloc::Free(void* v) {
  if (v == nullptr) return;
  AllocList* f = reinterpret_cast<AllocList*>(reinterpret_cast<char*>(v) - sizeof(Header));
  // Before the arena field is trusted: a block that was freed and joined to
  // its predecessor has a cleared header, whose arena is null.
  ZELK_RAW_CHECK(f->header.magic == Magic(kMagicAllocated, &f->header),
                 "bad magic number in AddToFreelist()");
  Arena* arena = f->header.arena;
  ArenaLock section(arena);
  AddToFreelist(v, arena);
  ZELK_RAW_CHECK(arena->allocation_count > 0, "nothing in arena to free");
  --arena->allocation_count;
  section.Leave();
}

LowLevelAlloc::Arena* LowLevelAlloc::NewArena(uint32_t flags) {
  Arena* meta_data_arena = DefaultArena();
  if ((flags & kAsyncSignalSafe) != 0) {
    meta_data_arena = UnhookedAsyncSigSafeArena();
  } else if ((flags & kCallMallocHook) == 0) {
    meta_data_arena = UnhookedArena();
  }
  return new (AllocWithArena(sizeof(Arena), meta_data_arena)) Arena(flags);
}

bool LowLevelAlloc::DeleteArena(Arena* arena) {
  ZELK_RAW_CHECK(arena != nullptr && arena != DefaultArena() && arena != UnhookedArena(),
                 "may not delete default arena");
  ArenaLock section(arena);
  if (arena->allocation_count != 0) {
    section.Leave();
    return false;
  }
  while (arena->freelist.next[0] != nullptr) {
    AllocList* region = arena->freelist.next[0];
    const size_t size = region->header.size;
    arena->freelist.next[0] = region->next[0];
    ZELK_RAW_CHECK(region->header.magic == Magic(kMagicUnallocated, &region->header),
                   "bad magic number in DeleteArena()");
    ZELK_RAW_CHECK(region->header.arena == arena, "bad arena pointer in DeleteArena()");
    ZELK_RAW_CHECK(size % arena->pagesize == 0, "empty arena has non-page-aligned block size");
    ZELK_RAW_CHECK(reinterpret_cast<uintptr_t>(region) % arena->pagesize == 0,
                   "empty arena has non-page-aligned block");
    const ErrnoSaver errno_saver;
    int munmap_result;
    if ((arena->flags & kAsyncSignalSafe) != 0) {
      munmap_result = DirectMunmap(region, size);
    } else {
      munmap_result = munmap(region, size);
    }
    if (munmap_result != 0) {
      ZELK_RAW_LOG(FATAL, "LowLevelAlloc::DeleteArena: munmap failed: %d", errno);
    }
  }
  section.Leave();
  arena->~Arena();
  Free(arena);
  return true;
}

LowLevelAlloc::Arena* LowLevelAlloc::DefaultArena() { return GlobalArena(default_arena_storage); }

void InitSigSafeArena() {
  if (SigSafeArena() != nullptr) return;
  Arena* new_arena = LowLevelAlloc::NewArena(LowLevelAlloc::kAsyncSignalSafe);
  Arena* expected = nullptr;
  if (!sig_safe_arena.compare_exchange_strong(expected, new_arena, std::memory_order_release,
                                              std::memory_order_relaxed)) {
    LowLevelAlloc::DeleteArena(new_arena);
  }
}

LowLevelAlloc::Arena* SigSafeArena() { return sig_safe_arena.load(std::memory_order_acquire); }

}  // namespace base_internal
ZELK_NAMESPACE_END
