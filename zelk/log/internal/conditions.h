// Per-site state of the rate-limited log statements.
//
//   static log_internal::LogEveryNState state;       // one per statement
//   if (state.ShouldLog(10)) ...                     // calls 1, 11, 21, ...
//
// The counters are plain relaxed loads and stores: under contention a count
// may be lost, never more.  Only the next-log time of LogEveryNSecState is
// updated with a compare-and-swap.

#ifndef ZELK_LOG_INTERNAL_CONDITIONS_H_
#define ZELK_LOG_INTERNAL_CONDITIONS_H_

#include <atomic>
#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

// True on calls 1, n+1, 2n+1, ...; never for n <= 0.
class LogEveryNState final {
 public:
  bool ShouldLog(int n);
  uint32_t counter() const { return counter_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> counter_{0};
};

// True on the first n calls; never for n <= 0.
class LogFirstNState final {
 public:
  bool ShouldLog(int n);
  uint32_t counter() const { return counter_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> counter_{0};
};

// True on calls 1, 2, 4, 8, ...
class LogEveryPow2State final {
 public:
  bool ShouldLog();
  uint32_t counter() const { return counter_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> counter_{0};
};

// True at most once per interval of `seconds`, the first call included.
class LogEveryNSecState final {
 public:
  bool ShouldLog(double seconds);
  uint32_t counter() const { return counter_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> counter_{0};
  // Cycle-clock time at which the next message may be logged.
  std::atomic<int64_t> next_log_time_cycles_{0};
};

}  // namespace log_internal
ZELK_NAMESPACE_END

#endif  // ZELK_LOG_INTERNAL_CONDITIONS_H_
