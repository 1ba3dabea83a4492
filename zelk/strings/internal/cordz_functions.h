// The sampling decision for cords: whether the cord that is entering tree
// form right now gets a sampling record, and the mean interval that decides.
//
//   if (int64_t stride = cord_internal::cordz_should_profile(); stride > 0) {
//     CordzInfo::TrackCord(data, method, stride);   // see cordz_info.h
//   }
//   cord_internal::set_cordz_mean_interval(1);   // sample every cord
//   cord_internal::set_cordz_mean_interval(0);   // sample none
//
// Each thread keeps a countdown of decisions until its next sample; the
// common path is one thread-local decrement and compare.  The gaps between
// samples are drawn from an exponential distribution with the configured
// mean (50000 by default), so on average one cord in that many is sampled.

#ifndef ZELK_STRINGS_INTERNAL_CORDZ_FUNCTIONS_H_
#define ZELK_STRINGS_INTERNAL_CORDZ_FUNCTIONS_H_

#include <cstdint>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

// The process-wide mean sampling interval.  0 or less disables sampling,
// 1 samples every cord.
int32_t get_cordz_mean_interval();
void set_cordz_mean_interval(int32_t mean);

// Countdown of one thread: decisions left until the next sample, and the
// stride that was drawn for it (reported as the sample's weight).
struct SamplingState {
  int64_t next_sample;
  int64_t sample_stride;
};

// This thread's state; next_sample is -1 until the thread first decides.
extern thread_local SamplingState cordz_next_sample;

// The decision when the countdown runs out: a positive result is the stride
// to record with the new sample, 0 means "do not sample".
int64_t cordz_should_profile_slow(SamplingState& state);

// The decision for one cord entering tree form; see cordz_should_profile_slow.
inline int64_t cordz_should_profile() {
  if (ZELK_PREDICT_TRUE(cordz_next_sample.next_sample > 1)) {
    --cordz_next_sample.next_sample;
    return 0;
  }
  return cordz_should_profile_slow(cordz_next_sample);
}

// Sets this thread's countdown to {n, n}: the n-th next decision (the very
// next one for n <= 1) is the first that goes through the slow path.
void cordz_set_next_sample_for_testing(int64_t next_sample);

}  // namespace cord_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CORDZ_FUNCTIONS_H_
