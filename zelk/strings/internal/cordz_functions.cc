// The per-thread sampling countdown.
//
//   cordz_next_sample = {next_sample, sample_stride}   (thread-local)
//
//   next_sample > 1    fast path: decrement, do not sample
//   next_sample == 1   slow path: decrement to 0, do not sample
//   next_sample <= 0   slow path: draw the next stride s; state = {s, s};
//                      sample with the previous stride as weight
//   next_sample == -1  (never decided) as above, but the fresh countdown is
//                      consulted once more before sampling, so that a thread
//                      does not sample its very first cord
//
// With sampling disabled the countdown is set to 65536, so that the slow
// path (which reads the shared mean) is re-entered only that rarely.

#include "zelk/strings/internal/cordz_functions.h"

#include <atomic>
#include <cstdint>

#include "zelk/profiling/internal/exponential_biased.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {
namespace {

constexpr int32_t kDefaultMeanInterval = 50000;
constexpr int64_t kIntervalIfDisabled = int64_t{1} << 16;

std::atomic<int32_t> g_cordz_mean_interval{kDefaultMeanInterval};

// Zero-filled: a valid generator that seeds itself on first use.
thread_local profiling_internal::ExponentialBiased tls_stride_generator;

// The fast path of cordz_should_profile() on any state.
int64_t ShouldProfile(SamplingState& state) {
  if (state.next_sample > 1) {
    --state.next_sample;
    return 0;
  }
  return cordz_should_profile_slow(state);
}

}  // namespace

thread_local SamplingState cordz_next_sample = {-1, 1};

int32_t get_cordz_mean_interval() { return g_cordz_mean_interval.load(std::memory_order_acquire); }

void set_cordz_mean_interval(int32_t mean) {
  g_cordz_mean_interval.store(mean, std::memory_order_release);
}

int64_t cordz_should_profile_slow(SamplingState& state) {
  const int32_t mean = get_cordz_mean_interval();
  if (mean <= 0) {
    state = {kIntervalIfDisabled, kIntervalIfDisabled};
    return 0;
  }
  if (mean == 1) {
    state = {1, 1};
    return 1;
  }
  if (state.next_sample > 0) {
    --state.next_sample;
    return 0;
  }
  const bool decided_before = state.next_sample != -1;
  const int64_t old_stride = state.sample_stride;
  const int64_t stride = tls_stride_generator.GetStride(mean);
  state = {stride, stride};
  if (decided_before) return old_stride;
  // First decision of this thread: only the fresh countdown may say yes.
  return ShouldProfile(state) > 0 ? old_stride : 0;
}

void cordz_set_next_sample_for_testing(int64_t next_sample) {
  cordz_next_sample = {next_sample, next_sample};
}

}  // namespace cord_internal
ZELK_NAMESPACE_END
