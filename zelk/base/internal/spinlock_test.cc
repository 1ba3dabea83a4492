/*
 * Tests the spin lock from its word encoding up to real contention, then the futex wait helpers
 * and the scheduling guard. States that normally need a waiting thread are written straight into
 * the lock word through SpinLockTest, which makes the profiler checks deterministic. The threaded
 * tests then check exclusion and wake-up, and the final word value shows whether stale bits were
 * left behind.
 */
#include "zelk/base/internal/spinlock.h"

#include <errno.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/base/internal/low_level_scheduling.h"
#include "zelk/base/internal/spinlock_wait.h"

// The class has to be in this namespace: SpinLock's friend declaration names
// base_internal::SpinLockTest, and a class in the unnamed namespace below would be a different
// type without access.
ZELK_NAMESPACE_BEGIN
namespace base_internal {
// Reaches the lock word, to set up states that only contention produces.
class SpinLockTest {
 public:
  static std::atomic<uint32_t>& Word(SpinLock& lock) { return lock.lockword_; }
};
}  // namespace base_internal
ZELK_NAMESPACE_END

namespace {

using zelk::base_internal::SpinLock;
using zelk::base_internal::SpinLockHolder;
using zelk::base_internal::SpinLockTest;
using zelk::base_internal::SpinLockWaitTransition;

// Encoding drops the low 7 bits of the wait and shifts the rest left by 3, so 384 becomes 3 and
// then 24. A wait of 2^40 scales to 2^33, which exceeds the 29 bits available and is clamped.
TEST(SpinLock, WaitCycleEncoding) {
  const struct {
    int64_t start, end;
    uint32_t encoded;
  } cases[] = {
      {5, 5, 8},  // no wait: the bare sleeper mark
      {0, 127, 8},
      {0, 128, 16},  // would be 8: a real wait never reads as the mark
      {0, 256, 16},
      {0, 384, 24},
      {1000, 1000 + (int64_t{1} << 40), 0xFFFFFFF8u},  // clamped
      {0, int64_t{0x1FFFFFFF} << 7, 0xFFFFFFF8u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SpinLock::EncodeWaitCycles(c.start, c.end), c.encoded) << c.end - c.start;
  }
  // Decoding clears the three flag bits and shifts left by 4. Thus 7 holds no wait at all, and 24
  // | 3 gives 24 * 16 = 384.
  EXPECT_EQ(SpinLock::DecodeWaitCycles(0xFFFFFFF8u), int64_t{0xFFFFFFF80});
  EXPECT_EQ(SpinLock::DecodeWaitCycles(7), 0);
  EXPECT_EQ(SpinLock::DecodeWaitCycles(24 | 3), 384);
}

// Only ranges are checked, so each is sampled 100 times. The lower bound doubles from loop 0 to
// loop 8 and is 16 times as large at 32; -1 and 100 must fall in the same range as 32.
TEST(SpinLock, SuggestedDelayRanges) {
  for (int i = 0; i < 100; ++i) {
    for (int loop : {-1, 100, 32}) {
      const int d = zelk::base_internal::SpinLockSuggestedDelayNS(loop);
      EXPECT_GE(d, 2097152);
      EXPECT_LT(d, 4194304);
    }
    int d = zelk::base_internal::SpinLockSuggestedDelayNS(0);
    EXPECT_GE(d, 131072);
    EXPECT_LT(d, 262144);
    d = zelk::base_internal::SpinLockSuggestedDelayNS(8);
    EXPECT_GE(d, 262144);
    EXPECT_LT(d, 524288);
  }
}

TEST(SpinLock, StaticLockNeedsNoConstructor) {
  ZELK_CONST_INIT static SpinLock lock(zelk::base_internal::kScheduleKernelOnly);
  EXPECT_FALSE(lock.IsHeld());
  EXPECT_TRUE(lock.try_lock());
  EXPECT_TRUE(lock.IsHeld());
  // try_lock fails at once even for the thread that holds the lock, where lock() would wait
  // forever.
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
  EXPECT_EQ(SpinLockTest::Word(lock).load(), 0u);
  { std::lock_guard<SpinLock> hold(lock); }  // a standard Lockable
}

// Bit 1 marks a cooperative lock and bit 0 a held one, hence 2, 3 and 2 again. Losing bit 1 on
// unlock would change how later waiters sleep.
TEST(SpinLock, UnlockKeepsTheCooperativeBit) {
  SpinLock lock(zelk::base_internal::kScheduleCooperativeAndKernel);
  EXPECT_EQ(SpinLockTest::Word(lock).load(), 2u);
  {
    SpinLockHolder hold(&lock);
    EXPECT_EQ(SpinLockTest::Word(lock).load(), 3u);
  }
  EXPECT_EQ(SpinLockTest::Word(lock).load(), 2u);
}

// The profiler is a bare function pointer with no context argument, so it records into globals.
// They are atomic because it stays registered, and worker threads of later tests may call it too.
std::atomic<int> profiled_calls{0};
std::atomic<int64_t> profiled_wait{0};
std::atomic<const void*> profiled_lock{nullptr};
void Profiler(const void* lock, int64_t wait_cycles) {
  profiled_lock = lock;
  profiled_wait = wait_cycles;
  ++profiled_calls;
}

TEST(SpinLock, UnlockReportsOnlyRealWaits) {
  zelk::base_internal::RegisterSpinLockProfiler(Profiler);
  SpinLock lock(zelk::base_internal::kScheduleCooperativeAndKernel);
  auto& word = SpinLockTest::Word(lock);

  lock.lock();
  // The word becomes 2 | 1 | 8 = 11. That is above 7, so unlock takes the slow path, but wait bits
  // equal to the bare mark are not reported.
  word.store(word.load() | 8);  // a sleeper, but the holder did not wait
  lock.unlock();
  EXPECT_EQ(profiled_calls.load(), 0);
  EXPECT_EQ(word.load(), 2u);

  lock.lock();
  // 12800 cycles encode as 100 << 3 = 800, which decodes to 800 * 16 = 12800 without loss.
  word.store(word.load() | SpinLock::EncodeWaitCycles(0, 128 * 100));
  lock.unlock();
  EXPECT_EQ(profiled_calls.load(), 1);
  EXPECT_EQ(profiled_wait.load(), 128 * 100);
  EXPECT_EQ(profiled_lock.load(), &lock);
  EXPECT_EQ(word.load(), 2u);
}

TEST(SpinLock, MutualExclusionUnderContention) {
  for (int threads : {2, 4, 8}) {
    SpinLock lock(zelk::base_internal::kScheduleKernelOnly);
    int64_t counter = 0;  // unprotected but for the lock
    std::vector<std::thread> workers;
    constexpr int kIterations = 20000;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        for (int i = 0; i < kIterations; ++i) {
          SpinLockHolder hold(lock);
          ++counter;
        }
      });
    }
    for (auto& w : workers) w.join();
    // An increment lost to a race would make the total too small; two threads must reach exactly
    // 40000.
    EXPECT_EQ(counter, int64_t{threads} * kIterations);
    EXPECT_FALSE(lock.IsHeld());
    // Stricter than IsHeld(): a leftover sleeper mark or wait time would also show.
    EXPECT_EQ(SpinLockTest::Word(lock).load(), 0u);
  }
}

// The mark is set just before the waiter sleeps, so the unlock may come before or during the
// sleep. The waiter must get the lock in both cases, otherwise join() hangs.
TEST(SpinLock, SleeperIsWokenByUnlock) {
  SpinLock lock(zelk::base_internal::kScheduleKernelOnly);
  lock.lock();
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    SpinLockHolder hold(lock);
    acquired = true;
  });
  // Wait until the waiter has marked itself as a sleeper.
  while ((SpinLockTest::Word(lock).load() & SpinLock::kWaitTimeMask) == 0) {
    std::this_thread::yield();
  }
  EXPECT_FALSE(acquired.load());
  lock.unlock();
  waiter.join();
  EXPECT_TRUE(acquired.load());
}

TEST(SpinLockWait, SleepsUntilATransitionMatches) {
  std::atomic<uint32_t> word{0};
  // Each entry is from, to and done. Static storage lets the lambda use the table without
  // capturing it.
  static constexpr SpinLockWaitTransition kTrans[] = {{5, 6, false}, {7, 9, true}};
  std::atomic<uint32_t> result{0};
  std::thread waiter([&] {
    result = zelk::base_internal::SpinLockWait(&word, 2, kTrans,
                                               zelk::base_internal::kScheduleKernelOnly);
  });
  // 5 -> 6 is not a done transition: the waiter replaces it and keeps waiting.
  word = 5;
  // The store alone does not wake a thread sleeping on the old value.
  zelk::base_internal::SpinLockWake(&word, true);
  while (word.load() != 6) std::this_thread::yield();
  // result is assigned only after SpinLockWait returns, so 0 shows that the waiter has not
  // returned early.
  EXPECT_EQ(result.load(), 0u);
  word = 7;
  zelk::base_internal::SpinLockWake(&word, true);
  waiter.join();
  // The return value is the word as seen before the transition, 7, while the word itself has moved
  // on to 9.
  EXPECT_EQ(result.load(), 7u);
  EXPECT_EQ(word.load(), 9u);

  // A null transition (from == to) is taken without a write.
  static constexpr SpinLockWaitTransition kNull[] = {{9, 9, true}};
  // The word is still 9 from the step above, so the call matches at once and needs no second
  // thread.
  EXPECT_EQ(
      zelk::base_internal::SpinLockWait(&word, 1, kNull, zelk::base_internal::kScheduleKernelOnly),
      9u);
}

// The futex calls fail here (the word differs from the expected value;
// nobody waits), and the failure must not leak into errno.
TEST(SpinLockWait, DelayAndWakeKeepErrno) {
  std::atomic<uint32_t> word{1};
  errno = EDOM;
  zelk::base_internal::SpinLockDelay(&word, 2, 1, zelk::base_internal::kScheduleKernelOnly);
  EXPECT_EQ(errno, EDOM);
  zelk::base_internal::SpinLockWake(&word, false);
  zelk::base_internal::SpinLockWake(&word, true);
  EXPECT_EQ(errno, EDOM);
}

TEST(SchedulingGuard, CannotDisableRescheduling) {
  using zelk::base_internal::SchedulingGuard;
  EXPECT_TRUE(SchedulingGuard::ReschedulingIsAllowed());
  const bool disabled = SchedulingGuard::DisableRescheduling();
  EXPECT_FALSE(disabled);
  { SchedulingGuard::ScopedEnable enable; }
  // Hands back the value that DisableRescheduling returned, false here, to keep the two calls
  // paired.
  SchedulingGuard::EnableRescheduling(disabled);
}

}  // namespace
