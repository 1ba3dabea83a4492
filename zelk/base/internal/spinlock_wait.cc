// The futex layer under spin locks and one-time initialisation.

#include "zelk/base/internal/spinlock_wait.h"

#include <errno.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>

#include "zelk/base/attributes.h"
#include "zelk/base/internal/errno_saver.h"

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the lock word is the futex");

extern "C" {

ZELK_ATTRIBUTE_WEAK void ZELK_INTERNAL_C_SYMBOL(ZelkInternalSpinLockDelay)(
    std::atomic<uint32_t>* w, uint32_t value, int /*loop*/,
    zelk::base_internal::SchedulingMode /*mode*/) {
  const zelk::base_internal::ErrnoSaver errno_saver;
  // Returns at once if *w != value; EINTR and spurious wake-ups are fine,
  // every caller re-reads the word.
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(w), FUTEX_WAIT_PRIVATE, value, nullptr);
}

ZELK_ATTRIBUTE_WEAK void ZELK_INTERNAL_C_SYMBOL(ZelkInternalSpinLockWake)(std::atomic<uint32_t>* w,
                                                                          bool all) {
  const zelk::base_internal::ErrnoSaver errno_saver;
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(w), FUTEX_WAKE_PRIVATE, all ? INT_MAX : 1, 0);
}

}  // extern "C"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

uint32_t SpinLockWait(std::atomic<uint32_t>* w, int n, const SpinLockWaitTransition trans[],
                      SchedulingMode scheduling_mode) {
  int loop = 0;
  for (;;) {
    uint32_t v = w->load(std::memory_order_acquire);
    int i = 0;
    while (i != n && v != trans[i].from) ++i;
    if (i == n) {
      SpinLockDelay(w, v, ++loop, scheduling_mode);
    } else if (trans[i].to == v ||
               w->compare_exchange_strong(v, trans[i].to, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
      if (trans[i].done) return trans[i].from;
    }
  }
}

namespace {
std::atomic<uint64_t> delay_rand{0};
}  // namespace

int SpinLockSuggestedDelayNS(int loop) {
  // The drand48 congruence.  A lost update between racing threads only
  // repeats a random value, so a plain load and store suffice.
  uint64_t r = delay_rand.load(std::memory_order_relaxed);
  r = uint64_t{0x5DEECE66D} * r + 0xB;
  delay_rand.store(r, std::memory_order_relaxed);

  if (loop < 0 || loop > 32) loop = 32;
  const int delay = (128 << 10) << (loop / 8);
  return delay | ((delay - 1) & static_cast<int>(r & 0x7fffffff));
}

}  // namespace base_internal
ZELK_NAMESPACE_END
