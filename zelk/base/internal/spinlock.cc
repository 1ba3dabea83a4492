// The spin lock slow paths: spinning, sleeping on the futex word, and waking.

#include "zelk/base/internal/spinlock.h"

#include <atomic>
#include <cstdint>
#include <limits>

#include "zelk/base/call_once.h"
#include "zelk/base/internal/atomic_hook.h"
#include "zelk/base/internal/cycleclock.h"
#include "zelk/base/internal/spinlock_wait.h"
#include "zelk/base/internal/sysinfo.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {
namespace {

ZELK_CONST_INIT AtomicHook<void (*)(const void* lock, int64_t wait_cycles)> submit_profile_data;

ZELK_CONST_INIT once_flag spin_count_once;

// Tells the CPU that this is a spin-wait loop, which saves power and frees
// the core for a sibling hardware thread.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || (defined(__arm__) && __ARM_ARCH >= 7)
  asm volatile("yield" ::: "memory");
#endif
}
int adaptive_spin_count = 0;

}  // namespace

void RegisterSpinLockProfiler(void (*fn)(const void* lock, int64_t wait_cycles)) {
  submit_profile_data.Store(fn);
}

uint32_t SpinLock::SpinLoop() {
  // Spinning only helps when the holder runs on another CPU.
  LowLevelCallOnce(&spin_count_once, [] { adaptive_spin_count = NumCPUs() > 1 ? 1000 : 1; });
  int c = adaptive_spin_count;
  uint32_t v;
  do {
    v = lockword_.load(std::memory_order_relaxed);
    if ((v & kSpinLockHeld) == 0) break;
    CpuRelax();
  } while (--c > 0);
  return v;
}

uint32_t SpinLock::TryLockWithWait(uint32_t v, uint32_t wait_cycles) {
  if ((v & kSpinLockHeld) != 0) return v;
  // On success v keeps its clear bit 0, which tells the caller it won.
  lockword_.compare_exchange_strong(v, v | wait_cycles | kSpinLockHeld, std::memory_order_acquire,
                                    std::memory_order_relaxed);
  return v;
}

void SpinLock::SlowLock() {
  uint32_t v = TryLockWithWait(SpinLoop(), 0);
  if ((v & kSpinLockHeld) == 0) return;

  const SchedulingMode mode =
      (v & kSpinLockCooperative) != 0 ? kScheduleCooperativeAndKernel : kScheduleKernelOnly;
  const int64_t wait_start = CycleClock::Now();
  uint32_t wait_cycles = 0;
  int calls = 0;
  while ((v & kSpinLockHeld) != 0) {
    if ((v & kWaitTimeMask) == 0) {
      // Mark a sleeper so that the holder's unlock wakes us.
      if (lockword_.compare_exchange_strong(v, v | kSpinLockSleeper, std::memory_order_relaxed,
                                            std::memory_order_relaxed)) {
        v |= kSpinLockSleeper;
      } else if ((v & kSpinLockHeld) == 0) {
        v = TryLockWithWait(v, wait_cycles);
        continue;
      } else if ((v & kWaitTimeMask) == 0) {
        continue;  // the word changed otherwise; mark again
      }
    }
    // Sleeps only while the word still equals v, so a wake-up between the
    // marking and the sleep is not lost.
    SpinLockDelay(&lockword_, v, ++calls, mode);
    v = SpinLoop();
    wait_cycles = EncodeWaitCycles(wait_start, CycleClock::Now());
    v = TryLockWithWait(v, wait_cycles);
  }
}

void SpinLock::SlowUnlock(uint32_t lock_value) {
  SpinLockWake(&lockword_, false);
  if ((lock_value & kWaitTimeMask) != kSpinLockSleeper) {
    submit_profile_data(this, DecodeWaitCycles(lock_value));
  }
}

uint32_t SpinLock::EncodeWaitCycles(int64_t wait_start_time, int64_t wait_end_time) {
  constexpr int64_t kMaxWaitTime = std::numeric_limits<uint32_t>::max() >> kLockwordReservedShift;
  int64_t scaled = (wait_end_time - wait_start_time) >> kProfileTimestampShift;
  if (scaled > kMaxWaitTime) scaled = kMaxWaitTime;
  if (scaled < 0) scaled = 0;
  const uint32_t encoded = static_cast<uint32_t>(scaled << kLockwordReservedShift);
  if (encoded == 0) return kSpinLockSleeper;
  // A real wait must never look like the bare sleeper mark.
  if (encoded == kSpinLockSleeper) return kSpinLockSleeper << 1;
  return encoded;
}

int64_t SpinLock::DecodeWaitCycles(uint32_t lock_value) {
  return static_cast<int64_t>(static_cast<uint64_t>(lock_value & kWaitTimeMask)
                              << (kProfileTimestampShift - kLockwordReservedShift));
}

}  // namespace base_internal
ZELK_NAMESPACE_END
