// ExponentialBiased: random gaps between sampled events, exponentially
// distributed with a given mean, so that one event in N is sampled on
// average while periodic patterns in the program cannot line up with the
// samples.
//
//   thread_local ExponentialBiased rng;   // zero-filled: ready to use
//   int64_t next = rng.GetStride(1024);   // events until the next sample
//
// The generator is the 48-bit linear congruential generator of drand48,
// seeded from the object's address and a process-wide counter.  The
// rounding remainder of each gap is carried into the next, so the mean of
// the integer gaps is the requested mean.  Not thread-safe: use one per
// thread.

#ifndef ZELK_PROFILING_INTERNAL_EXPONENTIAL_BIASED_H_
#define ZELK_PROFILING_INTERNAL_EXPONENTIAL_BIASED_H_

#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace profiling_internal {

class ExponentialBiased {
 public:
  // The largest gap returned (2^62 - 1).
  static constexpr int64_t kMaxSkipCount = (int64_t{1} << 62) - 1;

  // A gap drawn with the given mean: the number of events to skip (0 for a
  // negative mean, at most kMaxSkipCount for a huge one).
  int64_t GetSkipCount(int64_t mean);
  // A gap of at least 1 with the given mean (>= 1): GetSkipCount(mean - 1)
  // plus one, the number of events up to and including the next sample.
  int64_t GetStride(int64_t mean);

 private:
  void Initialize();

  uint64_t rng_ = 0;  // 48 significant bits
  double bias_ = 0;   // rounding remainder carried between draws
  bool initialized_ = false;
};

}  // namespace profiling_internal
ZELK_NAMESPACE_END

#endif  // ZELK_PROFILING_INTERNAL_EXPONENTIAL_BIASED_H_
