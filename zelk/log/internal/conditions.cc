#include "zelk/log/internal/conditions.h"

#include <atomic>
#include <cstdint>
#include <limits>

#include "zelk/base/internal/cycleclock.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {
namespace {

// A separate load and store, not a read-modify-write: cheaper, and a lost
// count under contention does no harm.
uint32_t LossyIncrement(std::atomic<uint32_t>& counter) {
  const uint32_t value = counter.load(std::memory_order_relaxed);
  counter.store(value + 1, std::memory_order_relaxed);
  return value;
}

}  // namespace

bool LogEveryNState::ShouldLog(int n) {
  return n > 0 && (LossyIncrement(counter_) % static_cast<uint32_t>(n)) == 0;
}

bool LogFirstNState::ShouldLog(int n) {
  if (n <= 0) return false;
  const uint32_t value = counter_.load(std::memory_order_relaxed);
  if (value < static_cast<uint32_t>(n)) {
    counter_.store(value + 1, std::memory_order_relaxed);
    return true;
  }
  return false;
}

bool LogEveryPow2State::ShouldLog() {
  const uint32_t new_value = LossyIncrement(counter_) + 1;
  return new_value != 0 && (new_value & (new_value - 1)) == 0;
}

bool LogEveryNSecState::ShouldLog(double seconds) {
  using zelk::base_internal::CycleClock;
  LossyIncrement(counter_);
  const int64_t now_cycles = CycleClock::Now();
  int64_t next_cycles = next_log_time_cycles_.load(std::memory_order_relaxed);
  // The interval in cycles saturates: a huge or infinite interval means
  // "once", not an overflowed (and so past) next time.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const double interval = seconds * CycleClock::Frequency();
  int64_t new_next;
  if (!(interval > 0)) {
    new_next = now_cycles;
  } else if (interval >= static_cast<double>(kMax) ||
             static_cast<int64_t>(interval) > kMax - now_cycles) {
    new_next = kMax;
  } else {
    new_next = now_cycles + static_cast<int64_t>(interval);
  }
  do {
    if (now_cycles <= next_cycles) return false;
  } while (!next_log_time_cycles_.compare_exchange_weak(
      next_cycles, new_next, std::memory_order_relaxed, std::memory_order_relaxed));
  return true;
}

}  // namespace log_internal
ZELK_NAMESPACE_END
