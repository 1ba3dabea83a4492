// The sampling decision: the disabled and every-cord settings, the slow
// path's countdown steps, a thread's first decision, and the sampled
// fraction and weights over many decisions.  Each case runs on a fresh
// thread so that it starts from the never-decided state.

#include "zelk/strings/internal/cordz_functions.h"

#include <cmath>
#include <cstdint>
#include <climits>
#include <thread>

#include "gtest/gtest.h"
#include "testing/sweep.h"

namespace {

using zelk::cord_internal::cordz_next_sample;
using zelk::cord_internal::cordz_set_next_sample_for_testing;
using zelk::cord_internal::cordz_should_profile;
using zelk::cord_internal::cordz_should_profile_slow;
using zelk::cord_internal::get_cordz_mean_interval;
using zelk::cord_internal::SamplingState;
using zelk::cord_internal::set_cordz_mean_interval;

class ScopedMeanInterval {
 public:
  explicit ScopedMeanInterval(int32_t mean) : old_(get_cordz_mean_interval()) {
    set_cordz_mean_interval(mean);
  }
  ~ScopedMeanInterval() { set_cordz_mean_interval(old_); }

 private:
  int32_t old_;
};

template <typename F>
void OnFreshThread(F f) {
  std::thread(f).join();
}

TEST(CordzFunctions, DefaultMeanAndNeverDecidedState) {
  EXPECT_EQ(50000, get_cordz_mean_interval());
  OnFreshThread([] {
    EXPECT_EQ(-1, cordz_next_sample.next_sample);
    EXPECT_EQ(1, cordz_next_sample.sample_stride);
  });
}

TEST(CordzFunctions, DisabledNeverSamplesAndBacksOff) {
  for (int32_t mean : {0, -1, INT32_MIN}) {
    ScopedMeanInterval scoped(mean);
    OnFreshThread([] {
      for (int i = 0; i < 200000; ++i) ASSERT_EQ(0, cordz_should_profile());
      // Every slow-path visit sets a 65536-step countdown.
      SamplingState state = {0, 5};
      EXPECT_EQ(0, cordz_should_profile_slow(state));
      EXPECT_EQ(65536, state.next_sample);
      EXPECT_EQ(65536, state.sample_stride);
    });
  }
}

TEST(CordzFunctions, MeanOfOneSamplesEveryCordWithWeightOne) {
  ScopedMeanInterval scoped(1);
  OnFreshThread([] {
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(1, cordz_should_profile());
    EXPECT_EQ(1, cordz_next_sample.next_sample);
  });
}

TEST(CordzFunctions, SlowPathSteps) {
  ScopedMeanInterval scoped(100);
  OnFreshThread([] {
    // A countdown at 1 steps to 0 without sampling.
    SamplingState state = {1, 7};
    EXPECT_EQ(0, cordz_should_profile_slow(state));
    EXPECT_EQ(0, state.next_sample);
    EXPECT_EQ(7, state.sample_stride);
    // At 0 (or below, but not the never-decided -1) a new stride is drawn
    // and the sample is weighted with the old one.
    for (int64_t next : {int64_t{0}, int64_t{-2}, INT64_MIN}) {
      state = {next, 42};
      EXPECT_EQ(42, cordz_should_profile_slow(state));
      EXPECT_GE(state.sample_stride, 1);
      EXPECT_EQ(state.next_sample, state.sample_stride);
    }
    // The first decision draws a countdown and consults it once: it does not
    // sample.
    state = {-1, 1};
    EXPECT_EQ(0, cordz_should_profile_slow(state));
    EXPECT_GE(state.sample_stride, 1);
    EXPECT_EQ(state.next_sample, state.sample_stride > 1 ? state.sample_stride - 1 : 0);
  });
}

TEST(CordzFunctions, NextSampleForTestingChoosesWhenTheSlowPathRuns) {
  // With sampling disabled, a visit to the slow path is visible as the
  // 65536-step back-off.
  ScopedMeanInterval scoped(0);
  OnFreshThread([] {
    for (int64_t n : {1, 2, 5, 1000}) {
      cordz_set_next_sample_for_testing(n);
      EXPECT_EQ(n, cordz_next_sample.next_sample);
      EXPECT_EQ(n, cordz_next_sample.sample_stride);
      for (int64_t i = 1; i < n; ++i) ASSERT_EQ(0, cordz_should_profile());
      ASSERT_EQ(1, cordz_next_sample.next_sample);
      cordz_should_profile();
      EXPECT_EQ(65536, cordz_next_sample.next_sample) << n;
    }
  });
}

TEST(CordzFunctions, SampledFractionAndWeightsFollowTheMean) {
  // A sample with stride s comes s + 1 decisions after the previous one (the
  // countdown passes through 0), and carries the weight s.
  const long long decisions = zelk_testing::SweepCount(4000000, 100000000);
  for (int32_t mean : {2, 10, 1000}) {
    ScopedMeanInterval scoped(mean);
    OnFreshThread([&] {
      long long samples = 0;
      double weight_sum = 0;
      for (long long i = 0; i < decisions; ++i) {
        if (int64_t weight = cordz_should_profile()) {
          ++samples;
          weight_sum += static_cast<double>(weight);
        }
      }
      ASSERT_GT(samples, 100);
      const double mean_gap = static_cast<double>(decisions) / samples;
      const double mean_weight = weight_sum / samples;
      // A relative error of five standard errors of an exponential mean.
      const double tolerance = 5.0 / std::sqrt(static_cast<double>(samples));
      EXPECT_NEAR(mean + 1, mean_gap, (mean + 1) * tolerance) << mean;
      EXPECT_NEAR(mean, mean_weight, mean * tolerance) << mean;
    });
  }
}

TEST(CordzFunctions, ThreadsHaveTheirOwnCountdown) {
  ScopedMeanInterval scoped(1000);
  cordz_set_next_sample_for_testing(12345);
  OnFreshThread([] { EXPECT_EQ(-1, cordz_next_sample.next_sample); });
  EXPECT_EQ(12345, cordz_next_sample.next_sample);
}

}  // namespace
