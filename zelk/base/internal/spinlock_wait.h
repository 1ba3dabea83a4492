// The sleep and wake layer under SpinLock and one-time initialisation: a
// futex on the lock word itself, and SpinLockWait, which waits until a word
// makes one of a list of transitions.
//
//   static constexpr SpinLockWaitTransition kTrans[] = {
//       {kFree, kMine, true},      // take it when free, then return
//       {kBusy, kBusyWaiter, false}};  // else mark a waiter and sleep
//   uint32_t seen = SpinLockWait(&word, 2, kTrans, kScheduleKernelOnly);
//
// The sleep and wake functions are weak exported C functions, so a program
// may replace them (by defining functions of the same names) with its own
// scheduler's primitives.

#ifndef ZELK_BASE_INTERNAL_SPINLOCK_WAIT_H_
#define ZELK_BASE_INTERNAL_SPINLOCK_WAIT_H_

#include <atomic>
#include <cstdint>

#include "zelk/base/config.h"
#include "zelk/base/internal/scheduling_mode.h"

extern "C" {
// Sleeps while *w == value (no timeout; may return early).  errno is kept.
// loop (the caller's retry count) and mode are hints for replacements.
void ZELK_INTERNAL_C_SYMBOL(ZelkInternalSpinLockDelay)(std::atomic<uint32_t>* w, uint32_t value,
                                                       int loop,
                                                       zelk::base_internal::SchedulingMode mode);
// Wakes one sleeper on w, or all of them.
void ZELK_INTERNAL_C_SYMBOL(ZelkInternalSpinLockWake)(std::atomic<uint32_t>* w, bool all);
}

ZELK_NAMESPACE_BEGIN
namespace base_internal {

struct SpinLockWaitTransition {
  uint32_t from;
  uint32_t to;
  bool done;
};

// Waits until *w equals some trans[i].from and then replaces it by
// trans[i].to (acquire).  Returns the matched value if that transition is
// done, else keeps waiting.  Sleeps on w while no transition matches.
uint32_t SpinLockWait(std::atomic<uint32_t>* w, int n, const SpinLockWaitTransition trans[],
                      SchedulingMode scheduling_mode);

// A randomised back-off in nanoseconds for retry number loop: in
// [d, 2d) with d = 128 us doubling every 8 loops (loop clamped to 0..32).
// Offered to replacements of the delay function.
int SpinLockSuggestedDelayNS(int loop);

inline void SpinLockDelay(std::atomic<uint32_t>* w, uint32_t value, int loop,
                          SchedulingMode scheduling_mode) {
  ZELK_INTERNAL_C_SYMBOL(ZelkInternalSpinLockDelay)(w, value, loop, scheduling_mode);
}

inline void SpinLockWake(std::atomic<uint32_t>* w, bool all) {
  ZELK_INTERNAL_C_SYMBOL(ZelkInternalSpinLockWake)(w, all);
}

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_SPINLOCK_WAIT_H_
