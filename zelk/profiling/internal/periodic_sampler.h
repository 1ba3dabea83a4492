// PeriodicSampler: answers "sample this event?" so that on average one call
// in `period` says yes, at exponentially distributed intervals.  The common
// path is one increment and a sign test.
//
//   struct MyTag {};
//   thread_local zelk::profiling_internal::PeriodicSampler<MyTag, 1024> sampler;
//   if (sampler.Sample()) RecordSample();
//   PeriodicSampler<MyTag, 1024>::SetGlobalPeriod(4096);  // all threads
//
// A period of 0 never samples; 1 samples every call.  Instances are per
// thread; the period of a PeriodicSampler<Tag> is shared by all of them.

#ifndef ZELK_PROFILING_INTERNAL_PERIODIC_SAMPLER_H_
#define ZELK_PROFILING_INTERNAL_PERIODIC_SAMPLER_H_

#include <atomic>
#include <cstdint>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/profiling/internal/exponential_biased.h"

ZELK_NAMESPACE_BEGIN
namespace profiling_internal {

class PeriodicSamplerBase {
 public:
  PeriodicSamplerBase() = default;
  PeriodicSamplerBase(const PeriodicSamplerBase&) = delete;
  PeriodicSamplerBase& operator=(const PeriodicSamplerBase&) = delete;
  virtual ~PeriodicSamplerBase() = default;

  // True for the calls chosen to be sampled.
  inline bool Sample() noexcept {
    return ZELK_PREDICT_FALSE(++stride_ >= 0) ? SubtleConfirmSample() : false;
  }

  // The slow path of Sample(): decides and draws the next gap.  The first
  // call of a new sampler starts it at a random point instead of sampling.
  bool SubtleConfirmSample() noexcept;

 protected:
  // The mean period of the concrete sampler.
  virtual int period() const noexcept = 0;
  // A gap drawn with mean `period`; replaceable for tests.
  virtual int64_t GetExponentialBiased(int period) noexcept;

 private:
  int64_t stride_ = 0;  // counts up towards zero
  ExponentialBiased rng_;
};

// A sampler with a period shared by every sampler of the same Tag.
template <typename Tag, int default_period = 0>
class PeriodicSampler final : public PeriodicSamplerBase {
 public:
  ~PeriodicSampler() override = default;

  int period() const noexcept final { return period_.load(std::memory_order_relaxed); }

  static void SetGlobalPeriod(int period) { period_.store(period, std::memory_order_relaxed); }

 private:
  static std::atomic<int> period_;
};

template <typename Tag, int default_period>
std::atomic<int> PeriodicSampler<Tag, default_period>::period_(default_period);

}  // namespace profiling_internal
ZELK_NAMESPACE_END

#endif  // ZELK_PROFILING_INTERNAL_PERIODIC_SAMPLER_H_
