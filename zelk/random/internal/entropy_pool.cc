// The Randen pool.
//
//   pool: [entry*] x 8, filled once      entry (64-byte aligned, 320 bytes):
//            |                             state_[64] | mu_ | impl_ | next_
//            v
//   thread -> pool id = arrivals++ mod 8 (thread-local, never released)
//
// Invariants: the pool pointers are written once, under the once-control,
// before any entry is used; an entry's state_ and next_ change only under
// its mu_.  Entries never share a cache line.  Creation reads all 2048
// bytes of OS entropy before allocating anything, so a failed read leaves
// nothing behind and the once-control returns to its initial state (the
// exception passes through call_once), letting the next caller try again.

#include "zelk/random/internal/entropy_pool.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "zelk/base/call_once.h"
#include "zelk/random/internal/seed_material.h"
#include "zelk/random/seed_gen_exception.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {
namespace {

ZELK_CONST_INIT once_flag pool_once;
RandenPoolEntry* pool[kRandenPoolSize];

void InitPool() {
  constexpr size_t kWords = RandenPoolEntry::kStateWords;
  uint32_t seed_material[kWords * kRandenPoolSize];
  if (!ReadSeedMaterialFromOSEntropy(MakeSpan(seed_material))) {
    ThrowSeedGenException();
  }
  for (size_t i = 0; i < kRandenPoolSize; ++i) {
    auto* entry = new RandenPoolEntry;
    entry->Init(Span<const uint32_t>(seed_material + kWords * i, kWords));
    pool[i] = entry;
  }
}

RandenPoolEntry* PoolEntryOfThisThread() {
  base_internal::LowLevelCallOnce(&pool_once, InitPool);
  return pool[RandenPoolEntryIndexOfThisThread()];
}

}  // namespace

size_t RandenPoolEntryIndexOfThisThread() {
  static std::atomic<uint64_t> arrivals{0};
  thread_local size_t my_pool_id = kRandenPoolSize;
  if (ZELK_PREDICT_FALSE(my_pool_id == kRandenPoolSize)) {
    my_pool_id =
        static_cast<size_t>(arrivals.fetch_add(1, std::memory_order_relaxed) % kRandenPoolSize);
  }
  return my_pool_id;
}

void RandenPoolEntry::Init(Span<const uint32_t> state) {
  base_internal::SpinLockHolder hold(&mu_);
  std::copy_n(state.data(), std::min(state.size(), kStateWords), state_);
  next_ = kStateWords;
}

void RandenPoolEntry::Fill(void* destination, size_t bytes) {
  auto* out = static_cast<unsigned char*>(destination);
  base_internal::SpinLockHolder hold(&mu_);
  while (bytes > 0) {
    if (next_ >= kStateWords) {
      next_ = kCapacityWords;
      impl_.Generate(state_);
    }
    const size_t available = (kStateWords - next_) * sizeof(uint32_t);
    const size_t copy = std::min(bytes, available);
    std::memcpy(out, state_ + next_, copy);
    out += copy;
    bytes -= copy;
    next_ += (copy + sizeof(uint32_t) - 1) / sizeof(uint32_t);
  }
}

size_t RandenPoolEntry::NextWordForTesting() {
  base_internal::SpinLockHolder hold(&mu_);
  return next_;
}

void GetEntropyFromRandenPool(void* destination, size_t bytes) {
  PoolEntryOfThisThread()->Fill(destination, bytes);
}

}  // namespace random_internal
ZELK_NAMESPACE_END
