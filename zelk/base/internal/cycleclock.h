// CycleClock: a cheap, monotonic time stamp for measuring short waits (the
// spin lock's contention profile, the mutex's).  This build reads the
// monotonic steady clock, so one unit is a nanosecond and Frequency() is 1e9
// on every platform.
//
//   int64_t start = CycleClock::Now();
//   ...
//   double seconds = (CycleClock::Now() - start) / CycleClock::Frequency();

#ifndef ZELK_BASE_INTERNAL_CYCLECLOCK_H_
#define ZELK_BASE_INTERNAL_CYCLECLOCK_H_

#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

class CycleClock {
 public:
  CycleClock() = delete;

  // Units since an arbitrary fixed point; never decreases.
  static int64_t Now();
  // Units per second.
  static double Frequency();
};

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_CYCLECLOCK_H_
