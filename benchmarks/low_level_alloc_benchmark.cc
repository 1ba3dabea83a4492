// LowLevelAlloc against malloc/free (peer "malloc").
//
//   AllocFree/N        one block of N bytes allocated and freed at once
//   AllocFreeSigSafe/N the same from a signal-safe arena (two signal-mask
//                      system calls per operation) against plain malloc
//   Churn/N            N live blocks of mixed sizes; each iteration frees a
//                      random one and allocates a new one in its place
//   AllocFreeThreads   4 threads allocating and freeing 64-byte blocks from
//                      one shared arena (malloc has per-thread caches)

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "benchmark/benchmark.h"
#include "zelk/base/internal/low_level_alloc.h"

namespace {

using zelk::base_internal::LowLevelAlloc;

struct Zelk {
  explicit Zelk(uint32_t flags = 0) : arena(LowLevelAlloc::NewArena(flags)) {}
  void* Alloc(size_t n) { return LowLevelAlloc::AllocWithArena(n, arena); }
  static void Free(void* p) { LowLevelAlloc::Free(p); }
  LowLevelAlloc::Arena* arena;
};

struct Malloc {
  static void* Alloc(size_t n) { return std::malloc(n); }
  static void Free(void* p) { std::free(p); }
};

template <typename Allocator>
void AllocFree(benchmark::State& state, Allocator allocator) {
  const size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = allocator.Alloc(n);
    benchmark::DoNotOptimize(p);
    allocator.Free(p);
  }
}

void BM_AllocFree_zelk(benchmark::State& state) { AllocFree(state, Zelk()); }
void BM_AllocFree_malloc(benchmark::State& state) { AllocFree(state, Malloc()); }
BENCHMARK(BM_AllocFree_zelk)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_AllocFree_malloc)->Arg(16)->Arg(256)->Arg(4096);

void BM_AllocFreeSigSafe_zelk(benchmark::State& state) {
  AllocFree(state, Zelk(LowLevelAlloc::kAsyncSignalSafe));
}
void BM_AllocFreeSigSafe_malloc(benchmark::State& state) { AllocFree(state, Malloc()); }
BENCHMARK(BM_AllocFreeSigSafe_zelk)->Arg(64);
BENCHMARK(BM_AllocFreeSigSafe_malloc)->Arg(64);

template <typename Allocator>
void Churn(benchmark::State& state, Allocator allocator) {
  const size_t live = static_cast<size_t>(state.range(0));
  std::vector<void*> blocks(live);
  uint32_t rng = 12345;
  auto next = [&rng] { return rng = rng * 1664525u + 1013904223u; };
  auto size = [&] { return 8 + (next() >> 8) % (next() % 8 == 0 ? 4000 : 200); };
  for (void*& p : blocks) p = allocator.Alloc(size());
  for (auto _ : state) {
    void*& slot = blocks[(next() >> 4) % live];
    allocator.Free(slot);
    slot = allocator.Alloc(size());
    benchmark::DoNotOptimize(slot);
  }
  for (void* p : blocks) allocator.Free(p);
}

void BM_Churn_zelk(benchmark::State& state) { Churn(state, Zelk()); }
void BM_Churn_malloc(benchmark::State& state) { Churn(state, Malloc()); }
BENCHMARK(BM_Churn_zelk)->Arg(100)->Arg(10000);
BENCHMARK(BM_Churn_malloc)->Arg(100)->Arg(10000);

Zelk shared_arena;

void BM_AllocFreeThreads_zelk(benchmark::State& state) { AllocFree(state, shared_arena); }
void BM_AllocFreeThreads_malloc(benchmark::State& state) { AllocFree(state, Malloc()); }
BENCHMARK(BM_AllocFreeThreads_zelk)->Arg(64)->Threads(4)->UseRealTime();
BENCHMARK(BM_AllocFreeThreads_malloc)->Arg(64)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
