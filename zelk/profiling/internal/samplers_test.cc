// The samplers: exact small cases, reproducibility, the cap on huge means,
// and the sampled fraction and gap mean over many draws.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/profiling/internal/exponential_biased.h"
#include "zelk/profiling/internal/periodic_sampler.h"

namespace {

using zelk::profiling_internal::ExponentialBiased;
using zelk::profiling_internal::PeriodicSampler;
using zelk::profiling_internal::PeriodicSamplerBase;

TEST(ExponentialBiased, StrideOfOneIsAlwaysOne) {
  ExponentialBiased rng;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(1, rng.GetStride(1));
}

TEST(ExponentialBiased, SameStateSameSequenceOtherAddressOtherSequence) {
  ExponentialBiased a;
  a.GetSkipCount(100);  // initialises from a's address
  ExponentialBiased copy = a;
  ExponentialBiased other;
  other.GetSkipCount(100);
  int equal_to_other = 0;
  for (int i = 0; i < 1000; ++i) {
    const int64_t x = a.GetSkipCount(1000000);
    ASSERT_EQ(x, copy.GetSkipCount(1000000));
    if (x == other.GetSkipCount(1000000)) ++equal_to_other;
  }
  EXPECT_LT(equal_to_other, 10);
}

TEST(ExponentialBiased, NegativeMeansSkipNothing) {
  ExponentialBiased rng;
  for (int64_t mean : {int64_t{-1}, int64_t{-1000}, INT64_MIN}) {
    EXPECT_EQ(0, rng.GetSkipCount(mean)) << mean;
  }
  EXPECT_EQ(1, rng.GetStride(0));
  EXPECT_EQ(1, rng.GetStride(INT64_MIN));
}

TEST(ExponentialBiased, HugeMeansAreCapped) {
  ExponentialBiased rng;
  bool capped = false;
  for (int i = 0; i < 1000; ++i) {
    const int64_t v = rng.GetSkipCount(INT64_MAX);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, ExponentialBiased::kMaxSkipCount);
    capped |= v == ExponentialBiased::kMaxSkipCount;
  }
  EXPECT_TRUE(capped);
}

// The gaps are exponential: the mean is the requested one (the carried
// remainder makes the integer mean exact) and P(gap > mean) = 1/e.
TEST(ExponentialBiased, MeanAndTail) {
  for (int64_t mean : {1, 2, 10, 1000, 1000000}) {
    ExponentialBiased rng;
    const int n = static_cast<int>(zelk_testing::SweepCount(200000, 5000000));
    double sum = 0;
    int above = 0;
    for (int i = 0; i < n; ++i) {
      const int64_t s = rng.GetStride(mean);
      ASSERT_GE(s, 1);
      sum += static_cast<double>(s);
      if (s > mean) ++above;
    }
    EXPECT_NEAR(static_cast<double>(mean), sum / n, 0.02 * static_cast<double>(mean) + 0.01)
        << mean;
    if (mean >= 1000) {
      EXPECT_NEAR(std::exp(-1.0), static_cast<double>(above) / n, 0.01) << mean;
    }
  }
}

struct TagA {};
struct TagB {};
struct TagC {};

TEST(PeriodicSampler, ZeroNeverOneAlways) {
  PeriodicSampler<TagA, 0> never;
  PeriodicSampler<TagB, 1> always;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_FALSE(never.Sample());
    ASSERT_TRUE(always.Sample());
  }
}

TEST(PeriodicSampler, SamplesOneInPeriodAndFollowsTheGlobalPeriod) {
  PeriodicSampler<TagC, 100> sampler;
  const int n = static_cast<int>(zelk_testing::SweepCount(2000000, 20000000));
  int hits = 0;
  for (int i = 0; i < n; ++i) hits += sampler.Sample() ? 1 : 0;
  EXPECT_NEAR(n / 100.0, hits, n / 100.0 * 0.05);
  PeriodicSampler<TagC, 100>::SetGlobalPeriod(0);
  for (int i = 0; i < 100000; ++i) ASSERT_FALSE(sampler.Sample());
  PeriodicSampler<TagC, 100>::SetGlobalPeriod(1);
  EXPECT_TRUE(sampler.Sample());
}

// The first call of a sampler with a stride above one starts it inside the
// first gap; a gap of one samples at once.
class FixedGapSampler : public PeriodicSamplerBase {
 public:
  explicit FixedGapSampler(std::vector<int64_t> gaps) : gaps_(std::move(gaps)) {}
  int period() const noexcept override { return 10; }
  int64_t GetExponentialBiased(int) noexcept override { return gaps_[next_++]; }

 private:
  std::vector<int64_t> gaps_;
  std::size_t next_ = 0;
};

TEST(PeriodicSampler, FirstCallStartsInsideTheFirstGap) {
  FixedGapSampler sampler({3, 2, 4});
  // First call: gap 3 -> counter 1 - 3 = -2, no; two more calls to reach 0.
  EXPECT_FALSE(sampler.Sample());
  EXPECT_FALSE(sampler.Sample());
  EXPECT_TRUE(sampler.Sample());  // gap 2 drawn: counter -2
  EXPECT_FALSE(sampler.Sample());
  EXPECT_TRUE(sampler.Sample());  // gap 4 drawn
  FixedGapSampler immediate({1, 5});
  EXPECT_TRUE(immediate.Sample());  // gap 1 on the first call: sample now
}

TEST(PeriodicSampler, ThreadLocalInstances) {
  std::vector<std::thread> threads;
  std::vector<int> hits(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &hits] {
      thread_local PeriodicSampler<TagC, 50> sampler;
      for (int i = 0; i < 20000; ++i) hits[t] += sampler.Sample() ? 1 : 0;
    });
  }
  for (auto& th : threads) th.join();
  for (int h : hits) EXPECT_NEAR(400, h, 150);  // 20000 calls, period 50
}

}  // namespace
