/*
 * Judges the allocator by what can be seen from outside: block addresses, block contents, errno,
 * the process's mappings and the way a child process dies. Fill writes a seeded pattern into a
 * block and Intact recomputes it before the free, so a block that was overlapped or overwritten
 * shows as a mismatch. Outside the death tests, an arena made here is ended with DeleteArena,
 * whose true result also shows that no block was left live. The signal test and its handler share
 * the process-wide signal-safe arena and two global counters.
 */
#include "zelk/base/internal/low_level_alloc.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"

namespace {

using zelk::base_internal::LowLevelAlloc;
using Arena = LowLevelAlloc::Arena;

// The block header is four pointer-sized words; blocks are multiples of it.
constexpr size_t kHeader = 4 * sizeof(void*);

// Fills n bytes with a pattern derived from seed, and checks it back.
uint8_t PatternByte(uint32_t seed, size_t i) {
  // The shift binds tighter than ^, so the seed gives the top byte of its product. i * 131 alone
  // would repeat every 256 bytes; i >> 8 varies the pattern between such stretches. With seed 1,
  // byte 0 is 0x9E, byte 1 is 0x9E ^ 0x83 = 0x1D and byte 256 is 0x9F.
  return static_cast<uint8_t>((seed * 0x9E3779B1u) >> 24 ^ (i * 131u) ^ (i >> 8));
}
void Fill(void* p, size_t n, uint32_t seed) {
  auto* b = static_cast<uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) b[i] = PatternByte(seed, i);
}
bool Intact(const void* p, size_t n, uint32_t seed) {
  auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != PatternByte(seed, i)) return false;
  }
  return true;
}

TEST(LowLevelAlloc, ZeroNullAndSpacing) {
  EXPECT_EQ(LowLevelAlloc::Alloc(0), nullptr);
  LowLevelAlloc::Free(nullptr);
  Arena* arena = LowLevelAlloc::NewArena(0);
  EXPECT_EQ(LowLevelAlloc::AllocWithArena(0, arena), nullptr);

  // A 1-byte request takes a block of two header sizes; the second comes
  // from the tail of the same mapping, right behind the first.
  auto* a = static_cast<char*>(LowLevelAlloc::AllocWithArena(1, arena));
  auto* b = static_cast<char*>(LowLevelAlloc::AllocWithArena(1, arena));
  EXPECT_EQ(b - a, static_cast<ptrdiff_t>(2 * kHeader));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % kHeader, 0u);
  // A request that exactly fills a header-sized payload needs no more.
  auto* c = static_cast<char*>(LowLevelAlloc::AllocWithArena(kHeader, arena));
  auto* d = static_cast<char*>(LowLevelAlloc::AllocWithArena(kHeader + 1, arena));
  auto* e = static_cast<char*>(LowLevelAlloc::AllocWithArena(1, arena));
  EXPECT_EQ(c - b, static_cast<ptrdiff_t>(2 * kHeader));
  EXPECT_EQ(d - c, static_cast<ptrdiff_t>(2 * kHeader));
  // On 64-bit targets c's 32 + 32 = 64 bytes fit two headers exactly, while the extra byte of d
  // makes 65, which rounds up to 96.
  EXPECT_EQ(e - d, static_cast<ptrdiff_t>(3 * kHeader));

  // A freed block is found again by the next fitting request.
  LowLevelAlloc::Free(c);
  // The free space behind e would fit too, so equality shows that the hole is taken first. c is
  // live again afterwards, so the loop below frees each block once.
  EXPECT_EQ(LowLevelAlloc::AllocWithArena(kHeader, arena), c);
  for (char* p : {a, b, c, d, e}) LowLevelAlloc::Free(p);
  EXPECT_TRUE(LowLevelAlloc::DeleteArena(arena));
}

TEST(LowLevelAlloc, EveryArenaKindServesLargeAndSmallRequests) {
  zelk::base_internal::InitSigSafeArena();
  Arena* sig_safe = zelk::base_internal::SigSafeArena();
  ASSERT_NE(sig_safe, nullptr);
  zelk::base_internal::InitSigSafeArena();
  EXPECT_EQ(zelk::base_internal::SigSafeArena(), sig_safe);

  for (uint32_t flags : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(flags);
    Arena* arena = LowLevelAlloc::NewArena(flags);
    std::vector<std::pair<void*, size_t>> blocks;
    // With 4096-byte pages, 65536 bytes plus a header already exceed a 16-page chunk, so the small
    // requests share the arena with larger mappings.
    for (size_t n : {size_t{1}, size_t{100}, size_t{65536}, size_t{1} << 20, size_t{7}}) {
      void* p = LowLevelAlloc::AllocWithArena(n, arena);
      Fill(p, n, static_cast<uint32_t>(n));
      blocks.emplace_back(p, n);
    }
    EXPECT_FALSE(LowLevelAlloc::DeleteArena(arena));
    for (auto [p, n] : blocks) {
      EXPECT_TRUE(Intact(p, n, static_cast<uint32_t>(n)));
      LowLevelAlloc::Free(p);
    }
    EXPECT_TRUE(LowLevelAlloc::DeleteArena(arena));
  }
  for (Arena* arena : {LowLevelAlloc::DefaultArena(), sig_safe}) {
    void* p = LowLevelAlloc::AllocWithArena(300, arena);
    Fill(p, 300, 3);
    EXPECT_TRUE(Intact(p, 300, 3));
    LowLevelAlloc::Free(p);
  }
}

// Mapping, naming (refused by some kernels) and unmapping leave errno alone:
// the caller may be a signal handler.
TEST(LowLevelAlloc, LeavesErrnoAlone) {
  for (uint32_t flags : {0u, static_cast<uint32_t>(LowLevelAlloc::kAsyncSignalSafe)}) {
    errno = EDOM;
    Arena* arena = LowLevelAlloc::NewArena(flags);
    // The arena is new and empty, so this request has to map memory and DeleteArena has to unmap
    // it.
    void* p = LowLevelAlloc::AllocWithArena(100000, arena);
    LowLevelAlloc::Free(p);
    EXPECT_TRUE(LowLevelAlloc::DeleteArena(arena));
    EXPECT_EQ(errno, EDOM) << flags;
  }
}

TEST(LowLevelAlloc, DeleteArenaWithLiveBlocksChangesNothing) {
  Arena* arena = LowLevelAlloc::NewArena(LowLevelAlloc::kAsyncSignalSafe);
  void* kept = LowLevelAlloc::AllocWithArena(40, arena);
  void* freed = LowLevelAlloc::AllocWithArena(40, arena);
  Fill(kept, 40, 1);
  LowLevelAlloc::Free(freed);
  EXPECT_FALSE(LowLevelAlloc::DeleteArena(arena));
  EXPECT_FALSE(LowLevelAlloc::DeleteArena(arena));
  // The arena still works, and its free list is intact.
  EXPECT_EQ(LowLevelAlloc::AllocWithArena(40, arena), freed);
  EXPECT_TRUE(Intact(kept, 40, 1));
  LowLevelAlloc::Free(freed);
  LowLevelAlloc::Free(kept);
  EXPECT_TRUE(LowLevelAlloc::DeleteArena(arena));
}

// Random allocations and frees over two arenas, against a shadow model: each
// live block is filled with its own pattern, which must survive until its
// free, and an interval set proves that no two live blocks overlap.
TEST(LowLevelAlloc, ShadowModel) {
  struct Live {
    char* p;
    size_t n;
    uint32_t seed;
  };
  Arena* arenas[2] = {LowLevelAlloc::NewArena(0),
                      LowLevelAlloc::NewArena(LowLevelAlloc::kAsyncSignalSafe)};
  std::vector<Live> live;
  std::map<uintptr_t, uintptr_t> intervals;  // start -> end of live blocks
  std::mt19937 rng(static_cast<uint32_t>(zelk_testing::TestSeed()));
  const long long ops = zelk_testing::SweepCount(20000, 2000000);
  uint32_t next_seed = 1;
  // About 70 of 100 draws give 1 to 64 bytes, 28 give 65 to 4160 and 2 give 4097 to 304096, so
  // small blocks dominate while a few requests outgrow a chunk.
  auto random_size = [&]() -> size_t {
    const uint32_t kind = rng() % 100;
    if (kind < 70) return 1 + rng() % 64;
    if (kind < 98) return 65 + rng() % 4096;
    return 4097 + rng() % 300000;
  };
  for (long long op = 0; op < ops; ++op) {
    // An empty set forces an allocation and 2000 live blocks force a free. In between, 55
    // allocations to 45 frees add about 0.1 block per operation, or some 2000 over 20000
    // operations.
    const bool alloc = live.empty() || (live.size() < 2000 && rng() % 100 < 55);
    if (alloc) {
      const size_t n = random_size();
      auto* p = static_cast<char*>(LowLevelAlloc::AllocWithArena(n, arenas[rng() % 2]));
      const auto start = reinterpret_cast<uintptr_t>(p);
      ASSERT_EQ(start % kHeader, 0u);
      // Live intervals do not overlap each other, so checking the two neighbours is enough. With
      // [96, 160) and [256, 300) live, a 40-byte block at 192 passes: it ends at 232, before 256,
      // and 160 is not past 192. An address handed out twice finds its own interval here and
      // fails, since n is at least 1.
      auto after = intervals.lower_bound(start);
      ASSERT_TRUE(after == intervals.end() || after->first >= start + n) << op;
      ASSERT_TRUE(after == intervals.begin() || std::prev(after)->second <= start) << op;
      intervals.emplace(start, start + n);
      Fill(p, n, next_seed);
      live.push_back({p, n, next_seed++});
    } else {
      const size_t k = rng() % live.size();
      // Copied before the last element takes its slot. The order of live has no meaning, so this
      // removes in constant time.
      const Live block = live[k];
      live[k] = live.back();
      live.pop_back();
      // Checked before the free, after which the arena may reuse the bytes. The interval must go
      // too, because the same address may be returned again.
      ASSERT_TRUE(Intact(block.p, block.n, block.seed)) << op;
      intervals.erase(reinterpret_cast<uintptr_t>(block.p));
      LowLevelAlloc::Free(block.p);
    }
  }
  for (const Live& block : live) {
    ASSERT_TRUE(Intact(block.p, block.n, block.seed));
    LowLevelAlloc::Free(block.p);
  }
  // Everything was freed and joined again into whole mappings.
  EXPECT_TRUE(LowLevelAlloc::DeleteArena(arenas[0]));
  EXPECT_TRUE(LowLevelAlloc::DeleteArena(arenas[1]));
}

// The process's mappings, read without the heap into a fixed buffer.
struct Mapping {
  uintptr_t start, end;
  bool named_zelk;
};
// Reads all the text before parsing it, so the growing vector cannot change the mappings halfway
// through. The static buffer is shared by all calls, so they must not overlap. A failed open gives
// an empty list.
std::vector<Mapping> ReadMaps() {
  static char buffer[1 << 20];
  int fd = open("/proc/self/maps", O_RDONLY);
  size_t length = 0;
  if (fd >= 0) {
    ssize_t n;
    while (length < sizeof(buffer) - 1 &&
           (n = read(fd, buffer + length, sizeof(buffer) - 1 - length)) > 0) {
      length += static_cast<size_t>(n);
    }
    close(fd);
  }
  buffer[length] = '\0';
  std::vector<Mapping> maps;
  for (char* line = buffer; *line != '\0';) {
    char* end_of_line = std::strchr(line, '\n');
    // Ending the line here keeps strstr from finding the name in a later line.
    if (end_of_line != nullptr) *end_of_line = '\0';
    unsigned long long start, end;
    if (std::sscanf(line, "%llx-%llx", &start, &end) == 2) {
      maps.push_back({static_cast<uintptr_t>(start), static_cast<uintptr_t>(end),
                      std::strstr(line, "[anon:zelk]") != nullptr});
    }
    if (end_of_line == nullptr) break;
    line = end_of_line + 1;
  }
  return maps;
}
// The result points into maps and is good only until that vector changes. Null means that no
// mapping holds p.
const Mapping* FindMapping(const std::vector<Mapping>& maps, const void* p) {
  const auto a = reinterpret_cast<uintptr_t>(p);
  for (const Mapping& m : maps) {
    if (m.start <= a && a < m.end) return &m;
  }
  return nullptr;
}

TEST(LowLevelAlloc, DeleteArenaReturnsEveryMapping) {
  for (uint32_t flags : {0u, static_cast<uint32_t>(LowLevelAlloc::kAsyncSignalSafe)}) {
    SCOPED_TRACE(flags);
    Arena* arena = LowLevelAlloc::NewArena(flags);
    std::vector<void*> blocks;
    // Several 16-page chunks, and one request larger than a chunk.
    for (int i = 0; i < 40; ++i) blocks.push_back(LowLevelAlloc::AllocWithArena(10000, arena));
    blocks.push_back(LowLevelAlloc::AllocWithArena(300000, arena));
    std::vector<Mapping> maps = ReadMaps();
    // The first block tells whether this kernel shows names, and the others must agree with it, so
    // either kind of kernel will do.
    const bool kernel_names_mappings = FindMapping(maps, blocks[0])->named_zelk;
    for (void* p : blocks) {
      const Mapping* m = FindMapping(maps, p);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->named_zelk, kernel_names_mappings);
    }
    for (void* p : blocks) LowLevelAlloc::Free(p);
    ASSERT_TRUE(LowLevelAlloc::DeleteArena(arena));
    // Read right after the deletion, before the new vector can grow and make the heap map
    // something at a released address.
    maps = ReadMaps();
    for (void* p : blocks) EXPECT_EQ(FindMapping(maps, p), nullptr) << p;
  }
}

TEST(LowLevelAlloc, ThreadsShareAnArena) {
  Arena* arena = LowLevelAlloc::NewArena(0);
  const int per_thread = static_cast<int>(zelk_testing::SweepCount(3000, 100000));
  std::vector<std::thread> threads;
  std::atomic<int> damaged{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<uint32_t>(t) + 1);
      std::vector<std::pair<char*, uint32_t>> mine;
      for (int i = 0; i < per_thread; ++i) {
        // A thread holding 64 blocks must free one, and a free drawn with none held does nothing.
        // The size, 1 to 500, is also the pattern seed, so one number per block is enough.
        if (mine.size() < 64 && rng() % 2 == 0) {
          const uint32_t seed = rng() % 500 + 1;
          auto* p = static_cast<char*>(LowLevelAlloc::AllocWithArena(seed, arena));
          Fill(p, seed, seed);
          mine.emplace_back(p, seed);
        } else if (!mine.empty()) {
          auto [p, seed] = mine.back();
          mine.pop_back();
          if (!Intact(p, seed, seed)) ++damaged;
          LowLevelAlloc::Free(p);
        }
      }
      for (auto [p, seed] : mine) {
        if (!Intact(p, seed, seed)) ++damaged;
        LowLevelAlloc::Free(p);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(damaged.load(), 0);
  EXPECT_TRUE(LowLevelAlloc::DeleteArena(arena));
}

// A signal handler allocating from the signal-safe arena while the thread it
// interrupts allocates from the same arena: the arena blocks signals while
// it holds its lock, so the handler never meets its own thread's lock.
std::atomic<int> handler_runs{0};
// The handler only counts damaged blocks, because a gtest assertion is not signal safe; the test
// checks the count afterwards.
std::atomic<int> handler_damage{0};

// Keeps four blocks and replaces the oldest on each run, so both frees and allocations interrupt
// the arena's user. The plain statics rely on runs that do not nest: SIGUSR1 is blocked while its
// handler runs, and the test sends it to one thread only.
void AllocatingHandler(int) {
  const int saved_errno = errno;
  static void* kept[4];
  static uint32_t kept_size[4];
  static uint32_t state = 1;
  const int slot = handler_runs.load(std::memory_order_relaxed) % 4;
  if (kept[slot] != nullptr) {
    if (!Intact(kept[slot], kept_size[slot], kept_size[slot])) ++handler_damage;
    LowLevelAlloc::Free(kept[slot]);
  }
  // The first run gives 1103527590, whose upper half is 16838, hence a size of 1 + 838 = 839. The
  // upper bits are used because the low bits of such a generator repeat quickly.
  state = state * 1103515245u + 12345u;
  kept_size[slot] = 1 + (state >> 16) % 2000;
  kept[slot] = LowLevelAlloc::AllocWithArena(kept_size[slot], zelk::base_internal::SigSafeArena());
  Fill(kept[slot], kept_size[slot], kept_size[slot]);
  handler_runs.fetch_add(1, std::memory_order_relaxed);
  errno = saved_errno;
}

TEST(LowLevelAlloc, SignalHandlerAllocatesWhileInterruptedCodeDoes) {
  zelk::base_internal::InitSigSafeArena();
  Arena* arena = zelk::base_internal::SigSafeArena();
  struct sigaction action = {};
  action.sa_handler = AllocatingHandler;
  sigemptyset(&action.sa_mask);
  struct sigaction old_action;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old_action), 0);

  const int target = static_cast<int>(zelk_testing::SweepCount(2000, 50000));
  const pthread_t main_thread = pthread_self();
  std::atomic<bool> done{false};
  std::thread sender([&] {
    while (!done.load()) {
      pthread_kill(main_thread, SIGUSR1);
      std::this_thread::yield();
    }
  });
  std::mt19937 rng(7);
  std::vector<std::pair<void*, uint32_t>> mine;
  int damaged = 0;
  // The iteration limit ends the loop if signals do not arrive; the check of handler_runs below
  // then fails.
  for (long long i = 0; handler_runs.load() < target && i < 200000000; ++i) {
    if (mine.size() < 32 && rng() % 2 == 0) {
      const uint32_t n = rng() % 3000 + 1;
      void* p = LowLevelAlloc::AllocWithArena(n, arena);
      Fill(p, n, n);
      mine.emplace_back(p, n);
    } else if (!mine.empty()) {
      auto [p, n] = mine.back();
      mine.pop_back();
      if (!Intact(p, n, n)) ++damaged;
      LowLevelAlloc::Free(p);
    }
  }
  // The sender must be joined before the old action is restored: a SIGUSR1 that met the default
  // action would end the process.
  done = true;
  sender.join();
  ASSERT_EQ(sigaction(SIGUSR1, &old_action, nullptr), 0);
  for (auto [p, n] : mine) {
    if (!Intact(p, n, n)) ++damaged;
    LowLevelAlloc::Free(p);
  }
  EXPECT_GE(handler_runs.load(), target);
  EXPECT_EQ(damaged, 0);
  EXPECT_EQ(handler_damage.load(), 0);
}

// Threads racing to create the signal-safe arena all end up with one, in a
// child process where it does not exist yet.
TEST(LowLevelAllocDeathTest, SigSafeArenaIsCreatedOnceUnderARace) {
  // gtest runs suites named DeathTest first, so ahead of the tests that create this arena. The
  // exit codes tell the outcomes apart: 2 if the arena already existed, 1 if a thread saw null or
  // a different arena, 0 if all eight saw the same one.
  EXPECT_EXIT(
      {
        if (zelk::base_internal::SigSafeArena() != nullptr) _exit(2);
        std::atomic<bool> go{false};
        Arena* seen[8] = {};
        std::vector<std::thread> threads;
        for (Arena*& slot : seen) {
          threads.emplace_back([&go, &slot] {
            while (!go.load()) {
            }
            zelk::base_internal::InitSigSafeArena();
            slot = zelk::base_internal::SigSafeArena();
          });
        }
        go = true;
        for (auto& thread : threads) thread.join();
        for (Arena* arena : seen) {
          if (arena == nullptr || arena != seen[0]) _exit(1);
        }
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LowLevelAllocDeathTest, MisuseEndsTheProcess) {
  struct Case {
    const char* name;
    std::function<void()> misuse;
    const char* message;
  };
  // The size cases step down from SIZE_MAX so that each gets further than the one before. On
  // 64-bit targets SIZE_MAX plus the 32-byte header wraps to 31; with 32 less, the sum is SIZE_MAX
  // itself and rounding it up wraps. The last case wraps nowhere, and mmap refuses it with error
  // 12, ENOMEM on Linux.
  const Case cases[] = {
      {"delete the default arena",
       [] { LowLevelAlloc::DeleteArena(LowLevelAlloc::DefaultArena()); },
       "may not delete default arena"},
      {"delete null", [] { LowLevelAlloc::DeleteArena(nullptr); }, "may not delete default arena"},
      {"allocate from null", [] { LowLevelAlloc::AllocWithArena(8, nullptr); },
       "Check arena != nullptr failed: must pass a valid arena"},
      {"double free",
       [] {
         void* p = LowLevelAlloc::Alloc(24);
         LowLevelAlloc::Free(p);
         LowLevelAlloc::Free(p);
       },
       "Check f->header.magic == Magic\\(kMagicAllocated, &f->header\\) failed: "
       "bad magic number in AddToFreelist\\(\\)"},
      // q is joined to the free block before it, which clears q's header.
      {"double free of a block joined to its predecessor",
       [] {
         Arena* arena = LowLevelAlloc::NewArena(0);
         void* p = LowLevelAlloc::AllocWithArena(24, arena);
         void* q = LowLevelAlloc::AllocWithArena(24, arena);
         // This block stays live and separates q from the free space behind it, so the only free
         // neighbour q can join is p.
         LowLevelAlloc::AllocWithArena(24, arena);
         LowLevelAlloc::Free(p);
         LowLevelAlloc::Free(q);
         LowLevelAlloc::Free(q);
       },
       "bad magic number in AddToFreelist\\(\\)"},
      {"a header copied to another address",
       [] {
         auto* p = static_cast<char*>(LowLevelAlloc::Alloc(8));
         auto* q = static_cast<char*>(LowLevelAlloc::Alloc(256));
         // The magic depends on the header's address, so a valid header copied 64 bytes into q
         // does not match there. Free takes the address just behind a header.
         std::memcpy(q + 64, p - kHeader, kHeader);
         LowLevelAlloc::Free(q + 64 + kHeader);
       },
       "bad magic number in AddToFreelist\\(\\)"},
      {"a free block's header overwritten",
       [] {
         Arena* arena = LowLevelAlloc::NewArena(0);
         auto* p = static_cast<char*>(LowLevelAlloc::AllocWithArena(8, arena));
         LowLevelAlloc::AllocWithArena(8, arena);
         LowLevelAlloc::Free(p);
         std::memset(p - kHeader, 0x5a, kHeader);
         // The search for a fitting block walks the free list and meets the ruined header. The
         // live second block kept p from joining the space behind it.
         LowLevelAlloc::AllocWithArena(8, arena);
       },
       "bad magic number in Next\\(\\)"},
      {"SIZE_MAX", [] { LowLevelAlloc::Alloc(SIZE_MAX); },
       "Check sum >= a failed: LowLevelAlloc arithmetic overflow"},
      // Passes the header addition, wraps in the rounding.
      {"SIZE_MAX minus a header", [] { LowLevelAlloc::Alloc(SIZE_MAX - kHeader); },
       "LowLevelAlloc arithmetic overflow"},
      // Passes the request's rounding, wraps in the mapping's.
      {"SIZE_MAX minus a page", [] { LowLevelAlloc::Alloc(SIZE_MAX - 4 * kHeader - 4096); },
       "LowLevelAlloc arithmetic overflow"},
      {"more than the address space", [] { LowLevelAlloc::Alloc(SIZE_MAX / 4 * 3); },
       "mmap error: 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.misuse(), c.message);
  }
}

}  // namespace
