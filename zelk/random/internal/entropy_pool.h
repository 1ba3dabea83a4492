// The process-wide entropy pool: eight Randen generators, seeded once from
// the operating system, that serve random bytes to every thread.  Threads
// are spread over the entries in arrival order, so at most eight draw in
// parallel and a thread always returns to the same entry.
//
//   uint32_t seed[8];
//   GetEntropyFromRandenPool(seed, sizeof(seed));   // may throw
//
// The first call reads 2048 bytes of OS entropy; if that fails it throws
// SeedGenException, and the next call tries again.

#ifndef ZELK_RANDOM_INTERNAL_ENTROPY_POOL_H_
#define ZELK_RANDOM_INTERNAL_ENTROPY_POOL_H_

#include <cstddef>
#include <cstdint>

#include "zelk/base/config.h"
#include "zelk/base/internal/spinlock.h"
#include "zelk/random/internal/randen.h"
#include "zelk/random/internal/span.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

// Fills bytes at destination from the calling thread's pool entry.
void GetEntropyFromRandenPool(void* destination, size_t bytes);

// The number of pool entries.
inline constexpr size_t kRandenPoolSize = 8;

// The pool entry of the calling thread, assigned on its first call:
// (a process-wide arrival count) mod kRandenPoolSize.
size_t RandenPoolEntryIndexOfThisThread();

// One pool entry: a Randen state served word by word under a spin lock.
//
//   state_: 64 words = the 256-byte sponge state; words 0-3 are the
//           capacity, never output.
//   next_:  the first unserved word, 4..64; 64 means "run a sponge step
//           before serving".
//
// A request takes whole words: its byte count rounded up to a multiple of 4
// is consumed even when fewer bytes are copied.
class alignas(64) RandenPoolEntry {
 public:
  static constexpr size_t kStateWords = Randen::kStateBytes / sizeof(uint32_t);
  static constexpr size_t kCapacityWords = Randen::kCapacityBytes / sizeof(uint32_t);

  RandenPoolEntry() = default;
  RandenPoolEntry(const RandenPoolEntry&) = delete;
  RandenPoolEntry& operator=(const RandenPoolEntry&) = delete;

  // Takes kStateWords words as the state; the next request starts with a
  // sponge step.
  void Init(Span<const uint32_t> state);

  void Fill(void* destination, size_t bytes);

  // The position of the next unserved word (for tests).
  size_t NextWordForTesting();

 private:
  uint32_t state_[kStateWords] = {};
  base_internal::SpinLock mu_{base_internal::kScheduleKernelOnly};
  Randen impl_;
  size_t next_ = kStateWords;
};

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_ENTROPY_POOL_H_
