// The table sampler: configuration, registration limits, recycling, the
// record updates, and concurrent registration against a profiler walking
// the records.

#include "zelk/container/internal/hashtablez_sampler.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/container/flat_hash_set.h"
#include "zelk/debugging/stacktrace.h"

namespace {

using zelk::container_internal::GlobalHashtablezSampler;
using zelk::container_internal::HashtablezInfo;
using zelk::container_internal::HashtablezSampler;
using zelk::container_internal::SamplingState;

// What the hook below answers. It has to hold its value before the first query, because the
// sampler caches that first answer and a later change would go unnoticed.
bool sample_everything = false;

}  // namespace

// The program's answer to "sample every table?" (asked once).
extern "C" bool ZELK_INTERNAL_C_SYMBOL(ZelkContainerInternalSampleEverything)() {
  // This strong definition replaces the sampler's weak default at link time.
  return sample_everything;
}

namespace {

// Reports up to five made-up frames, less the skipped ones and cut off at max_depth. With
// skip_count 1 and max_depth 64 it writes 0x1001 to 0x1004 and returns 4. Both sizes and
// min_dropped_frames may be null.
int FakeUnwinder(void** pcs, int* sizes, int max_depth, int skip_count, const void*,
                 int* min_dropped_frames) {
  static const int kFrames = 5;
  int n = 0;
  for (int i = skip_count; i < kFrames && n < max_depth; ++i, ++n) {
    pcs[n] = reinterpret_cast<void*>(0x1000 + i);
    if (sizes != nullptr) sizes[n] = 0;
  }
  if (min_dropped_frames != nullptr) *min_dropped_frames = 0;
  return n;
}

// Collects the records that Iterate visits; the tests look only at how many there are.
std::vector<const HashtablezInfo*> Live(HashtablezSampler& s) {
  std::vector<const HashtablezInfo*> v;
  s.Iterate([&](const HashtablezInfo& info) { v.push_back(&info); });
  return v;
}

TEST(HashtablezSampler, DefaultHookSamplesNothing) {
  // The answer is cached on first use: this test runs first in this program
  // (gtest runs tests in declaration order) with the answer "no".
  SamplingState state{0, 0};
  // The hook's no leads SampleSlow into StopSampling, which pushes both fields to the maximum.
  EXPECT_EQ(nullptr, zelk::container_internal::SampleSlow(state, 16, 8, 8, 0));
  EXPECT_EQ(std::numeric_limits<int64_t>::max(), state.next_sample);
  EXPECT_EQ(std::numeric_limits<int64_t>::max(), state.sample_stride);
  // So no table is sampled: none has a record.
  zelk::flat_hash_set<int> table;
  // The table does not use the local state above: a thread's countdown is a separate thread-local,
  // so this checks the tables' own path.
  for (int i = 0; i < 100; ++i) table.insert(i);
  EXPECT_TRUE(Live(GlobalHashtablezSampler()).empty());
}

TEST(HashtablezSampler, Configuration) {
  int calls = 0;
  // The listener is a plain function pointer, so its lambda cannot capture; it reaches the local
  // count through a static.
  static int* calls_ptr = &calls;
  zelk::container_internal::SetHashtablezConfigListener([] { ++*calls_ptr; });
  EXPECT_FALSE(zelk::container_internal::IsHashtablezEnabled());
  // The new value is stored before the listener runs, which makes this call number one.
  zelk::container_internal::SetHashtablezEnabled(true);
  EXPECT_TRUE(zelk::container_internal::IsHashtablezEnabled());
  EXPECT_EQ(1024, zelk::container_internal::GetHashtablezSampleParameter());
  testing::internal::CaptureStderr();
  // Zero is refused with a log line and the old rate stays, yet the listener still runs: call two.
  zelk::container_internal::SetHashtablezSampleParameter(0);
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("Invalid hashtablez sample rate: 0"));
  EXPECT_EQ(1024, zelk::container_internal::GetHashtablezSampleParameter());
  zelk::container_internal::SetHashtablezSampleParameterInternal(100);
  EXPECT_EQ(100, zelk::container_internal::GetHashtablezSampleParameter());
  testing::internal::CaptureStderr();
  // The third and last listener call; the internal setter before it made none.
  zelk::container_internal::SetHashtablezMaxSamples(0);
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("Invalid hashtablez max samples: 0"));
  EXPECT_EQ(size_t{1} << 20, zelk::container_internal::GetHashtablezMaxSamples());
  // Public setters call the listener (even when refusing), internal ones not.
  EXPECT_EQ(3, calls);
  zelk::container_internal::SetHashtablezEnabledInternal(false);
  EXPECT_EQ(3, calls);
  // The listener writes to this test's local count, so it must be gone before the test returns.
  zelk::container_internal::SetHashtablezConfigListener(nullptr);
}

TEST(SampleRecorder, LimitDropsAndRecycles) {
  // Without an unwinder the captured stack would be empty and the depth check below would fail.
  zelk::SetStackUnwinder(FakeUnwinder);
  HashtablezSampler sampler;
  sampler.SetMaxSamples(2);
  HashtablezInfo* a = sampler.Register(int64_t{7}, size_t{16}, size_t{8}, size_t{8}, uint16_t{1});
  HashtablezInfo* b = sampler.Register(int64_t{1}, size_t{4}, size_t{4}, size_t{0}, uint16_t{0});
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  // Two records are live and the limit is two, so this registration gets null and is counted as
  // dropped.
  EXPECT_EQ(nullptr, sampler.Register(int64_t{1}, size_t{4}, size_t{4}, size_t{0}, uint16_t{0}));
  EXPECT_EQ(1, sampler.Iterate([](const HashtablezInfo&) {}));  // one dropped
  EXPECT_EQ(7, a->weight);
  EXPECT_EQ(16u, a->inline_element_size);
  EXPECT_EQ(1, a->soo_capacity);
  EXPECT_GT(a->depth, 0);

  // Distances are divided by 8, rounding down: 17 gives 2 and 3 gives 0, so maximum and total are
  // both 2. The AND starts from all ones, so 1100 and 0110 leave 0100.
  zelk::container_internal::RecordInsertSlow(a, 0b1100, 17);
  zelk::container_internal::RecordInsertSlow(a, 0b0110, 3);
  EXPECT_EQ(2u, a->size.load());
  EXPECT_EQ(2u, a->max_probe_length.load());  // 17 slots: 2 groups
  EXPECT_EQ(2u, a->total_probe_length.load());
  EXPECT_EQ(0b0100u, a->hashes_bitwise_and.load());
  EXPECT_EQ(0b1110u, a->hashes_bitwise_or.load());
  EXPECT_EQ(0b1010u, a->hashes_bitwise_xor.load());
  zelk::container_internal::RecordEraseSlow(a);
  EXPECT_EQ(1u, a->size.load());
  EXPECT_EQ(1u, a->num_erases.load());
  // A rehash replaces the probe total instead of adding to it: 80 / 8 = 10. It also zeroes the
  // erase count.
  zelk::container_internal::RecordRehashSlow(a, 80);
  EXPECT_EQ(10u, a->total_probe_length.load());
  EXPECT_EQ(0u, a->num_erases.load());
  EXPECT_EQ(1u, a->num_rehashes.load());
  // Only a larger reservation raises the maximum, so 50 leaves 100 in place.
  zelk::container_internal::RecordReservationSlow(a, 100);
  zelk::container_internal::RecordReservationSlow(a, 50);
  EXPECT_EQ(100u, a->max_reserve.load());
  zelk::container_internal::RecordClearedReservationSlow(a);
  EXPECT_EQ(0u, a->max_reserve.load());
  // A non-zero size keeps the probe total; size 0 counts as a clear and zeroes it, while the
  // capacity is stored either way.
  zelk::container_internal::RecordStorageChangedSlow(a, 5, 7);
  EXPECT_EQ(10u, a->total_probe_length.load());
  zelk::container_internal::RecordStorageChangedSlow(a, 0, 7);  // a clear
  EXPECT_EQ(0u, a->total_probe_length.load());
  EXPECT_EQ(7u, a->capacity.load());

  int disposed = 0;
  static int* disposed_ptr = &disposed;
  sampler.SetDisposeCallback([](const HashtablezInfo&) { ++*disposed_ptr; });
  // Unregistering runs the dispose callback once and hides the record from Iterate, leaving only
  // b.
  sampler.Unregister(a);
  EXPECT_EQ(1, disposed);
  EXPECT_EQ(1u, Live(sampler).size());
  // The dead record is reused with fresh statistics.
  HashtablezInfo* c = sampler.Register(int64_t{3}, size_t{32}, size_t{16}, size_t{16}, uint16_t{0});
  EXPECT_EQ(a, c);
  EXPECT_EQ(0u, c->size.load());
  EXPECT_EQ(0u, c->capacity.load());
  // All ones is the neutral start for AND; a zero here would keep the result at zero whatever
  // hashes follow.
  EXPECT_EQ(~size_t{0}, c->hashes_bitwise_and.load());
  EXPECT_EQ(3, c->weight);
  EXPECT_EQ(32u, c->inline_element_size);
  EXPECT_EQ(2u, Live(sampler).size());
  // Takes the fake unwinder out so that later tests do not capture its frames.
  zelk::SetStackUnwinder(nullptr);
}

// Tables come and go on several threads while a profiler walks the records.
TEST(SampleRecorder, ConcurrentRegisterUnregisterIterate) {
  HashtablezSampler sampler;
  std::atomic<bool> stop{false};
  // Keeps walking until the table threads are done, so that walks overlap with registering and
  // unregistering.
  std::thread profiler([&] {
    while (!stop.load()) {
      sampler.Iterate([](const HashtablezInfo& info) {
        (void)info.size.load(std::memory_order_relaxed);
        (void)info.weight;
      });
    }
  });
  std::vector<std::thread> tables;
  for (int t = 0; t < 4; ++t) {
    tables.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        // Each thread holds one record at a time, so at most four are live and the limit should
        // not be what returns null. A failed ASSERT leaves only this thread's lambda.
        HashtablezInfo* info =
            sampler.Register(int64_t{1}, size_t{8}, size_t{8}, size_t{0}, uint16_t{0});
        ASSERT_NE(nullptr, info);
        zelk::container_internal::RecordInsertSlow(info, static_cast<size_t>(i), 0);
        sampler.Unregister(info);
      }
    });
  }
  // The table threads finish first, and only then is the profiler told to stop. Both joins must
  // come before the locals go away, since the threads use them by reference and destroying a
  // joinable std::thread terminates the program.
  for (auto& th : tables) th.join();
  stop.store(true);
  profiler.join();
  // Each of the 8000 registrations was paired with an Unregister, so nothing may remain.
  EXPECT_EQ(0u, sampler.size_estimate());
  EXPECT_TRUE(Live(sampler).empty());
}

}  // namespace
