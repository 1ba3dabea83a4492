// BlockingCounter: waits until a count of events reaches zero.

#include "zelk/synchronization/blocking_counter.h"

#include <atomic>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/internal/tracing.h"
#include "zelk/synchronization/mutex.h"

ZELK_NAMESPACE_BEGIN

using base_internal::ObjectKind;

namespace {
bool IsDone(void* arg) { return *static_cast<bool*>(arg); }
}  // namespace

// A zero count starts out done, since no decrement will come to set done_.
BlockingCounter::BlockingCounter(int initial_count)
    : count_(initial_count), num_waiting_(0), done_(initial_count == 0) {
  ZELK_RAW_CHECK(initial_count >= 0, "BlockingCounter initial_count negative");
}

bool BlockingCounter::DecrementCount() {
  // fetch_sub returns the old value, hence the extra -1: the call that finds 1 gets 0.
  const int count = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  ZELK_RAW_CHECK(count >= 0, "BlockingCounter::DecrementCount() called too many times");
  if (count == 0) {
    base_internal::TraceSignal(this, ObjectKind::kBlockingCounter);
    // Wait tests done_ under lock_ rather than count_, so it cannot return, and the object cannot
    // be destroyed, between the decrement above and this locked section.
    MutexLock l(&lock_);
    done_ = true;
    return true;
  }
  return false;
}

void BlockingCounter::Wait() {
  base_internal::TraceWait(this, ObjectKind::kBlockingCounter);
  {
    MutexLock l(&this->lock_);
    // num_waiting_ is never lowered, so a second Wait() is fatal even after the first has
    // returned.
    ZELK_RAW_CHECK(num_waiting_ == 0, "multiple threads called Wait()");
    num_waiting_++;
    this->lock_.Await(Condition(IsDone, &this->done_));
    // After the Await, no decrementing thread touches this object again.
  }
  base_internal::TraceContinue(this, ObjectKind::kBlockingCounter);
}

ZELK_NAMESPACE_END
