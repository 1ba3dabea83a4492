// A program's own definition of the weak futex sleep replaces the library's:
// the spin lock's contended path, compiled into libzelk_base, calls this one.

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "gtest/gtest.h"
#include "zelk/base/call_once.h"
#include "zelk/base/internal/spinlock.h"
#include "zelk/base/internal/spinlock_wait.h"

namespace {
std::atomic<int> delay_calls{0};
std::atomic<uint32_t> last_value{0};
}  // namespace

extern "C" void ZELK_INTERNAL_C_SYMBOL(ZelkInternalSpinLockDelay)(
    std::atomic<uint32_t>* w, uint32_t value, int loop, zelk::base_internal::SchedulingMode) {
  ++delay_calls;
  last_value = value;
  // A scheduler that yields instead of sleeping in the kernel; the caller
  // re-reads the word.  The suggested back-off is bounded, so use it lightly.
  EXPECT_GE(zelk::base_internal::SpinLockSuggestedDelayNS(loop), 131072);
  if (w->load(std::memory_order_relaxed) == value) sched_yield();
}

namespace {

TEST(SpinLockDelayOverride, ProgramDefinitionWins) {
  zelk::base_internal::SpinLock lock(zelk::base_internal::kScheduleKernelOnly);
  lock.lock();
  std::thread contender([&] {
    lock.lock();
    lock.unlock();
  });
  while (delay_calls.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  lock.unlock();
  contender.join();
  EXPECT_GT(delay_calls.load(), 0);
  // The contender slept on the held word with its sleeper mark set.
  EXPECT_EQ(last_value.load() & 9u, 9u);
}

TEST(SpinLockDelayOverride, OneTimeCallWaitsThroughIt) {
  static zelk::once_flag once;
  std::atomic<bool> started{false}, release{false};
  const int before = delay_calls.load();
  std::thread runner([&] {
    zelk::call_once(once, [&] {
      started = true;
      while (!release.load()) std::this_thread::yield();
    });
  });
  while (!started.load()) std::this_thread::yield();
  std::thread waiter([&] { zelk::call_once(once, [] { ADD_FAILURE() << "ran twice"; }); });
  while (delay_calls.load() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  release = true;
  runner.join();
  waiter.join();
}

}  // namespace
