// The cycle clock: a fast tick counter and its frequency.

#include "zelk/base/internal/cycleclock.h"

#include <chrono>

ZELK_NAMESPACE_BEGIN
namespace base_internal {

int64_t CycleClock::Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double CycleClock::Frequency() { return 1e9; }

}  // namespace base_internal
ZELK_NAMESPACE_END
