// SpinLock: a one-word lock for code below the Mutex (the arena allocator,
// the mutex's own slow path, one-time initialisation, code before main).
// A contended acquirer spins briefly, then sleeps on the futex of the lock
// word; the word also records how long the current holder waited, which the
// unlock reports to a registered contention profiler.
//
//   ZELK_CONST_INIT static SpinLock lock(base_internal::kScheduleKernelOnly);
//   {
//     SpinLockHolder hold(&lock);
//     ...
//   }
//
// Not reentrant.  Usable from a signal handler only if the interrupted
// thread cannot hold the lock.  Allocates nothing.

#ifndef ZELK_BASE_INTERNAL_SPINLOCK_H_
#define ZELK_BASE_INTERNAL_SPINLOCK_H_

#include <atomic>
#include <cstdint>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/base/internal/scheduling_mode.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

class SpinLock {
 public:
  // Bits of the lock word.  The layout is shared with the inline fast paths
  // compiled into programs from this header and with the waiting code in
  // zelk_spinlock_wait, so it may not change without a new ABI version.
  static constexpr uint32_t kSpinLockHeld = 1;
  static constexpr uint32_t kSpinLockCooperative = 2;
  static constexpr uint32_t kSpinLockDisabledScheduling = 4;
  static constexpr uint32_t kSpinLockSleeper = 8;
  // Bits 3 to 31: the holder's scaled wait time, or kSpinLockSleeper.
  static constexpr uint32_t kWaitTimeMask =
      ~(kSpinLockHeld | kSpinLockCooperative | kSpinLockDisabledScheduling);
  static constexpr int kProfileTimestampShift = 7;
  static constexpr int kLockwordReservedShift = 3;

  constexpr SpinLock() : SpinLock(kScheduleCooperativeAndKernel) {}
  constexpr explicit SpinLock(SchedulingMode mode)
      : lockword_(mode == kScheduleCooperativeAndKernel ? kSpinLockCooperative : 0) {}
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void lock() {
    if (!TryLockInternal()) SlowLock();
  }

  ZELK_MUST_USE_RESULT bool try_lock() { return TryLockInternal(); }

  void unlock() {
    const uint32_t word = lockword_.load(std::memory_order_relaxed);
    const uint32_t old = lockword_.exchange(word & kSpinLockCooperative, std::memory_order_release);
    if (ZELK_PREDICT_FALSE(old > 7)) SlowUnlock(old);
  }

  // The same operations under the library's usual capitalised names.
  void Lock() { lock(); }
  ZELK_MUST_USE_RESULT bool TryLock() { return try_lock(); }
  void Unlock() { unlock(); }

  // True if some thread holds the lock (a hint, for assertions).
  bool IsHeld() const { return (lockword_.load(std::memory_order_relaxed) & kSpinLockHeld) != 0; }

  // The wait between two cycle-clock readings, scaled into bits 3 to 31 of a
  // lock word; never 0 and never the bare sleeper mark for a real wait.
  static uint32_t EncodeWaitCycles(int64_t wait_start_time, int64_t wait_end_time);
  // The wait recorded in a lock word, in cycle-clock units (multiples of
  // 128).
  static int64_t DecodeWaitCycles(uint32_t lock_value);

 private:
  friend class SpinLockTest;

  bool TryLockInternal() {
    uint32_t word = lockword_.load(std::memory_order_relaxed);
    return (word & kSpinLockHeld) == 0 &&
           lockword_.compare_exchange_strong(word, word | kSpinLockHeld, std::memory_order_acquire,
                                             std::memory_order_relaxed);
  }

  // Attempts the lock from the observed word v, storing wait_cycles in it.
  // Returns the word seen: bit 0 clear means the lock is now ours.
  uint32_t TryLockWithWait(uint32_t v, uint32_t wait_cycles);

  void SlowLock();
  void SlowUnlock(uint32_t lock_value);
  uint32_t SpinLoop();

  std::atomic<uint32_t> lockword_;
};

// Holds a SpinLock for its own lifetime.
class SpinLockHolder {
 public:
  explicit SpinLockHolder(SpinLock* lock) : lock_(lock) { lock_->lock(); }
  explicit SpinLockHolder(SpinLock& lock) : SpinLockHolder(&lock) {}
  SpinLockHolder(const SpinLockHolder&) = delete;
  SpinLockHolder& operator=(const SpinLockHolder&) = delete;
  ~SpinLockHolder() { lock_->unlock(); }

 private:
  SpinLock* lock_;
};

// Registers fn to be called on each unlock of a lock whose holder waited,
// with the lock's address and the wait in cycle-clock units.  The first
// registration wins.
void RegisterSpinLockProfiler(void (*fn)(const void* lock, int64_t wait_cycles));

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_SPINLOCK_H_
