#include "zelk/base/call_once.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

using zelk::base_internal::ControlWord;

TEST(CallOnce, RunsExactlyOnceAndEveryoneWaitsForIt) {
  static zelk::once_flag once;
  std::atomic<int> runs{0};
  std::atomic<bool> finished{false};
  std::atomic<int> early_returns{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      zelk::call_once(once, [&] {
        ++runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
      });
      if (!finished.load()) ++early_returns;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(early_returns.load(), 0);
  EXPECT_EQ(ControlWord(&once)->load(), zelk::base_internal::kOnceDone);
  zelk::call_once(once, [&] { ++runs; });
  EXPECT_EQ(runs.load(), 1);
}

TEST(CallOnce, PassesArgumentsAndCallsMembers) {
  struct Counter {
    void Add(int n) { total += n; }
    int total = 0;
  } counter;
  zelk::once_flag once;
  zelk::call_once(once, &Counter::Add, &counter, 5);
  zelk::call_once(once, &Counter::Add, &counter, 7);
  EXPECT_EQ(counter.total, 5);

  zelk::once_flag low_level;
  int value = 0;
  zelk::base_internal::LowLevelCallOnce(
      &low_level, [](int* v, int n) { *v += n; }, &value, 3);
  zelk::base_internal::LowLevelCallOnce(
      &low_level, [](int* v, int n) { *v += n; }, &value, 3);
  EXPECT_EQ(value, 3);
}

TEST(CallOnce, ThrowingFunctionLeavesTheFlagReusable) {
  zelk::once_flag once;
  EXPECT_THROW(zelk::call_once(once, [] { throw std::runtime_error("first"); }),
               std::runtime_error);
  EXPECT_EQ(ControlWord(&once)->load(), zelk::base_internal::kOnceInit);
  int runs = 0;
  zelk::call_once(once, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

// The next caller after a throw sees everything the failed attempt wrote
// (a data race under ThreadSanitizer otherwise: nothing else orders the two
// threads).  CallOnceImpl is called directly: the wrappers' own acquire load
// of the word would otherwise order them whenever it reads the reset state.
TEST(CallOnce, RetryAfterAThrowSeesTheFailedAttemptsWrites) {
  static zelk::once_flag once;
  static int attempts = 0;  // touched only inside the once function
  std::atomic<bool> thrown{false};
  std::thread first([&] {
    try {
      zelk::call_once(once, [] {
        ++attempts;
        throw std::runtime_error("first attempt");
      });
    } catch (const std::runtime_error&) {
    }
    thrown.store(true, std::memory_order_relaxed);
  });
  while (!thrown.load(std::memory_order_relaxed)) std::this_thread::yield();
  int seen = -1;
  zelk::base_internal::CallOnceImpl(ControlWord(&once),
                                    zelk::base_internal::kScheduleCooperativeAndKernel,
                                    [&] { seen = ++attempts; });
  first.join();
  EXPECT_EQ(seen, 2);
}

TEST(CallOnce, SleepersAreWokenWhenTheFunctionThrows) {
  zelk::once_flag once;
  std::atomic<bool> started{false};
  std::atomic<int> second_runs{0};
  std::thread thrower([&] {
    try {
      zelk::call_once(once, [&] {
        started = true;
        // Stay running until the waiter has gone to sleep on the word.
        while (ControlWord(&once)->load() != zelk::base_internal::kOnceWaiter) {
          std::this_thread::yield();
        }
        throw std::runtime_error("failed");
      });
    } catch (const std::runtime_error&) {
    }
  });
  while (!started.load()) std::this_thread::yield();
  std::thread waiter([&] { zelk::call_once(once, [&] { ++second_runs; }); });
  thrower.join();
  waiter.join();  // would hang forever if the waiter were not woken
  EXPECT_EQ(second_runs.load(), 1);
  EXPECT_EQ(ControlWord(&once)->load(), zelk::base_internal::kOnceDone);
}

}  // namespace
