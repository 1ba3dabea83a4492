// The slow path of the periodic sampler.  The stride counter runs from -gap
// up to zero; Sample() answers no while it is negative.

#include "zelk/profiling/internal/periodic_sampler.h"

#include <cstdint>

ZELK_NAMESPACE_BEGIN
namespace profiling_internal {

int64_t PeriodicSamplerBase::GetExponentialBiased(int period) noexcept {
  return rng_.GetStride(period);
}

bool PeriodicSamplerBase::SubtleConfirmSample() noexcept {
  const int current_period = period();
  if (ZELK_PREDICT_FALSE(current_period < 2)) {
    stride_ = 0;
    return current_period == 1;  // 0 or less never samples
  }
  // The counter starts at 0, so it reads 1 on the first call ever: begin at
  // a random point of the first gap instead of sampling the first event.
  if (ZELK_PREDICT_FALSE(stride_ == 1)) {
    stride_ = -GetExponentialBiased(current_period);
    if (stride_ < -1) {
      ++stride_;
      return false;
    }
  }
  stride_ = -GetExponentialBiased(current_period);
  return true;
}

}  // namespace profiling_internal
ZELK_NAMESPACE_END
