// What the waiters share: becoming idle after a run of wake-ups.

#include "zelk/synchronization/internal/waiter_base.h"

#include <atomic>

#include "zelk/base/internal/thread_identity.h"
#include "zelk/synchronization/internal/thread_identity_record.h"

// Flags the calling thread as idle when its ticker has run more than kIdlePeriods past wait_start;
// the waiters call this after a wake-up that brought no post.
ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

void WaiterBase::MaybeBecomeIdle() {
  base_internal::ThreadIdentity* identity = base_internal::CurrentThreadIdentityIfPresent();
  if (identity == nullptr) return;
  const bool is_idle = identity->is_idle.load(std::memory_order_relaxed);
  const int ticker = identity->ticker.load(std::memory_order_relaxed);
  const int wait_start = identity->wait_start.load(std::memory_order_relaxed);
  // The comparison is strict: with wait_start 10, ticker 70 is not yet idle and 71 is.
  if (!is_idle && ticker - wait_start > kIdlePeriods) {
    identity->is_idle.store(true, std::memory_order_relaxed);
  }
}

}  // namespace synchronization_internal
ZELK_NAMESPACE_END
