// The standard-library mutex and condition-variable waiter.

#include "zelk/synchronization/internal/stdcpp_waiter.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

bool StdcppWaiter::Wait(KernelTimeout t) {
  std::unique_lock<std::mutex> lock(mu_);
  ++waiter_count_;
  bool first_pass = true;
  while (wakeup_count_ == 0) {
    if (!first_pass) MaybeBecomeIdle();
    if (!t.has_timeout()) {
      cv_.wait(lock);
    } else {
      const auto status = t.is_relative_timeout() ? cv_.wait_for(lock, t.ToChronoDuration())
                                                  : cv_.wait_until(lock, t.ToChronoTimePoint());
      // A deadline already passed returns at once with a timeout; a wake-up
      // that raced it still counts if a post is there.
      if (status == std::cv_status::timeout && wakeup_count_ == 0) {
        --waiter_count_;
        return false;
      }
    }
    first_pass = false;
  }
  --wakeup_count_;
  --waiter_count_;
  return true;
}

void StdcppWaiter::Post() {
  std::lock_guard<std::mutex> lock(mu_);
  ++wakeup_count_;
  InternalCondVarPoke();
}

void StdcppWaiter::Poke() {
  std::lock_guard<std::mutex> lock(mu_);
  InternalCondVarPoke();
}

void StdcppWaiter::InternalCondVarPoke() {
  if (waiter_count_ != 0) cv_.notify_one();
}

}  // namespace synchronization_internal
ZELK_NAMESPACE_END
