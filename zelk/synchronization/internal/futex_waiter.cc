// The futex waiter: the default per-thread sleep.

#include "zelk/synchronization/internal/futex_waiter.h"

#include <cerrno>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/synchronization/internal/futex.h"

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

// Each form passes 0 as the expected value, so a post landing after Wait's check makes the kernel
// refuse to sleep instead of losing the wake-up.
int FutexWaiter::WaitUntil(KernelTimeout t) {
  if (!t.has_timeout()) {
    return FutexWaitAbsoluteRealtime(&futex_, 0, nullptr);
  }
  if (t.is_relative_timeout()) {
    const timespec rel = t.MakeRelativeTimespec();
    return FutexWaitRelative(&futex_, 0, &rel);
  }
  const timespec abs = t.MakeAbsTimespec();
  return FutexWaitAbsoluteRealtime(&futex_, 0, &abs);
}

bool FutexWaiter::Wait(KernelTimeout t) {
  bool first_pass = true;
  for (;;) {
    int32_t x = futex_.load(std::memory_order_relaxed);
    while (x != 0) {
      // A failed exchange reloads x, so the loop retries until it takes a post or sees zero.
      if (futex_.compare_exchange_weak(x, x - 1, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        return true;
      }
    }
    if (!first_pass) MaybeBecomeIdle();
    const int err = WaitUntil(t);
    if (err == -ETIMEDOUT) return false;
    // A wake-up, a signal or a changed word proves no post by itself, so these results loop back
    // to read the count again.
    if (err != 0 && err != -EINTR && err != -EWOULDBLOCK) {
      ZELK_RAW_LOG(FATAL, "Futex operation failed with error %d\n", err);
    }
    first_pass = false;
  }
}

void FutexWaiter::Post() {
  // Only the step from 0 to 1 needs a wake; at a higher count the owner finds a post without
  // sleeping.
  if (futex_.fetch_add(1, std::memory_order_release) == 0) Poke();
}

void FutexWaiter::Poke() {
  const int err = FutexWake(&futex_, 1);
  if (ZELK_PREDICT_FALSE(err < 0)) {
    ZELK_RAW_LOG(FATAL, "Futex operation failed with error %d\n", err);
  }
}

}  // namespace synchronization_internal
ZELK_NAMESPACE_END
