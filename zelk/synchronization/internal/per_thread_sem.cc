// PerThreadSem: the per-thread semaphore every blocking wait ends in.

#include "zelk/synchronization/internal/per_thread_sem.h"

#include <atomic>
#include <new>

#include "zelk/base/attributes.h"
#include "zelk/synchronization/internal/create_thread_identity.h"
#include "zelk/synchronization/internal/waiter.h"

// Keeps the bookkeeping around a thread's blocking wait and hands the sleeping and waking to the
// Waiter stored in its ThreadIdentity. The wait hook publishes wait_start before it sleeps; Tick,
// called from another thread, compares it with the ticker and pokes a long waiter. The init hook
// must have built the Waiter before the other hooks use it.
ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

void PerThreadSem::SetThreadBlockedCounter(std::atomic<int>* counter) {
  GetOrCreateCurrentThreadIdentity()->blocked_count_ptr = counter;
}

std::atomic<int>* PerThreadSem::GetThreadBlockedCounter() {
  return GetOrCreateCurrentThreadIdentity()->blocked_count_ptr;
}

void PerThreadSem::Tick(base_internal::ThreadIdentity* identity) {
  // fetch_add returns the old value, so 1 is added to get the count including this tick.
  const int ticker = identity->ticker.fetch_add(1, std::memory_order_relaxed) + 1;
  const int wait_start = identity->wait_start.load(std::memory_order_relaxed);
  const bool is_idle = identity->is_idle.load(std::memory_order_relaxed);
  // With 60 idle periods, a wait begun at tick 1 is first poked at ticker 62, since 62 - 1 = 61. A
  // thread already idle is left asleep.
  if (wait_start != 0 && ticker - wait_start > Waiter::kIdlePeriods && !is_idle) {
    ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemPoke)(identity);
  }
}

}  // namespace synchronization_internal
ZELK_NAMESPACE_END

extern "C" {

using zelk::base_internal::ThreadIdentity;
using zelk::synchronization_internal::KernelTimeout;
using zelk::synchronization_internal::Waiter;

ZELK_ATTRIBUTE_WEAK void ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemInit)(
    ThreadIdentity* identity) {
  // Constructs the Waiter in place, in storage that belongs to the identity, so nothing is
  // allocated.
  new (Waiter::GetWaiter(identity)) Waiter();
}

ZELK_ATTRIBUTE_WEAK void ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemPost)(
    ThreadIdentity* identity) {
  Waiter::GetWaiter(identity)->Post();
}

ZELK_ATTRIBUTE_WEAK void ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemPoke)(
    ThreadIdentity* identity) {
  Waiter::GetWaiter(identity)->Poke();
}

ZELK_ATTRIBUTE_WEAK bool ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemWait)(KernelTimeout t) {
  ThreadIdentity* identity = zelk::synchronization_internal::GetOrCreateCurrentThreadIdentity();
  // wait_start 0 means "not waiting", so a ticker of 0 is recorded as 1.
  const int ticker = identity->ticker.load(std::memory_order_relaxed);
  identity->wait_start.store(ticker != 0 ? ticker : 1, std::memory_order_relaxed);
  identity->is_idle.store(false, std::memory_order_relaxed);
  if (identity->blocked_count_ptr != nullptr) {
    identity->blocked_count_ptr->fetch_add(1, std::memory_order_relaxed);
  }
  const bool woken = Waiter::GetWaiter(identity)->Wait(t);
  // Balances the increment above on timeout as well as on a wakeup.
  if (identity->blocked_count_ptr != nullptr) {
    identity->blocked_count_ptr->fetch_sub(1, std::memory_order_relaxed);
  }
  identity->is_idle.store(false, std::memory_order_relaxed);
  // Zero stops Tick from poking a thread that no longer waits.
  identity->wait_start.store(0, std::memory_order_relaxed);
  return woken;
}

}  // extern "C"
