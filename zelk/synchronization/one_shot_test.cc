/*
 * Runs Notification, Barrier and BlockingCounter with real threads and checks who is released,
 * when, and how often. The library's trace hooks are replaced by functions that bump global
 * counters, so tests can also assert how many waits, continues and signals were reported. Those
 * counters are shared by the whole program, so a test that reads them calls ResetTraces() first.
 * Misuse is covered by death tests that match the message printed on abort.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/base/internal/tracing.h"
#include "zelk/synchronization/barrier.h"
#include "zelk/synchronization/blocking_counter.h"
#include "zelk/synchronization/notification.h"
#include "zelk/time/clock.h"
#include "zelk/time/duration.h"

namespace {

using zelk::base_internal::ObjectKind;

// Trace hooks of this program replace the library's weak ones.
std::atomic<int> trace_wait{0}, trace_continue{0}, trace_continue_null{0}, trace_signal{0};

}  // namespace

extern "C" {
void ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceWait)(const void*, ObjectKind) { ++trace_wait; }
// Continues with a null object are counted apart, because the timed waits pass nullptr when they
// give up.
void ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceContinue)(const void* object, ObjectKind) {
  ++(object == nullptr ? trace_continue_null : trace_continue);
}
void ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceSignal)(const void*, ObjectKind) { ++trace_signal; }
}

namespace {

void ResetTraces() { trace_wait = trace_continue = trace_continue_null = trace_signal = 0; }

TEST(Notification, NotifyReleasesPresentAndFutureWaiters) {
  ResetTraces();
  zelk::Notification n;
  EXPECT_FALSE(n.HasBeenNotified());
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      n.WaitForNotification();
      ++released;
    });
  }
  // Gives the waiters time to block. One that starts late still passes through the
  // already-notified path, so the totals below hold either way.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(released.load(), 0);
  n.Notify();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 4);
  EXPECT_TRUE(n.HasBeenNotified());
  n.WaitForNotification();  // returns at once, still traced
  EXPECT_EQ(trace_signal.load(), 1);
  // Four waiter threads plus the direct call above make five waits and five continues.
  EXPECT_EQ(trace_wait.load(), 5);
  EXPECT_EQ(trace_continue.load(), 5);
}

TEST(Notification, TimedWaits) {
  ResetTraces();
  zelk::Notification n;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(n.WaitForNotificationWithTimeout(zelk::Milliseconds(20)));
  // One millisecond of slack below the 20 requested, so slight clock differences do not fail the
  // test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19));
  EXPECT_FALSE(n.WaitForNotificationWithDeadline(zelk::Now()));
  EXPECT_EQ(trace_continue_null.load(), 2);  // no object after a timeout

  zelk::Notification pre(true);
  EXPECT_TRUE(pre.HasBeenNotified());
  // The flag is tested before the timeout is used, so even a zero timeout or a deadline in the
  // infinite past reports true.
  EXPECT_TRUE(pre.WaitForNotificationWithTimeout(zelk::ZeroDuration()));
  EXPECT_TRUE(pre.WaitForNotificationWithDeadline(zelk::InfinitePast()));
  EXPECT_EQ(trace_continue.load(), 2);

  std::thread notifier([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n.Notify();
  });
  // Sixty seconds is just an upper bound; the notifier fires after about 10 ms.
  EXPECT_TRUE(n.WaitForNotificationWithTimeout(zelk::Seconds(60)));
  notifier.join();
}

TEST(Notification, MayBeDestroyedOnceAWaitReturns) {
  for (int i = 0; i < 200; ++i) {
    auto n = std::make_unique<zelk::Notification>();
    std::thread notifier([&n] { n->Notify(); });
    n->WaitForNotification();
    // The wait may have returned on the flag alone, while the notifier still holds the mutex. The
    // destructor then blocks on that mutex until Notify() lets go. Repeating this 200 times varies
    // the interleaving.
    n.reset();  // the notifier may still be inside Notify()
    notifier.join();
  }
}

TEST(Barrier, ExactlyOneThreadSeesTrue) {
  const int kThreads = 5;
  auto* barrier = new zelk::Barrier(kThreads);
  std::atomic<int> trues{0};
  std::atomic<int> arrived{0};
  std::atomic<bool> early_exit{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      ++arrived;
      const bool last = barrier->Block();
      // Each thread counts itself before blocking, so a thread that leaves Block() and reads less
      // than 5 was released too early.
      if (arrived.load() != kThreads) early_exit = true;
      if (last) {
        ++trues;
        delete barrier;  // the one that sees true may delete it
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(trues.load(), 1);
  EXPECT_FALSE(early_exit.load());
}

TEST(BarrierDeathTest, TooManyBlocks) {
  // With a barrier for one, the first Block() returns at once and the second drives the count to
  // -1, as the message shows.
  EXPECT_DEATH(
      {
        zelk::Barrier b(1);
        b.Block();
        b.Block();
      },
      "Block\\(\\) called too many times.  num_to_block_=-1 out of total=0");
}

TEST(BlockingCounter, WaitsForEveryDecrement) {
  ResetTraces();
  const int kTasks = 6;
  auto counter = std::make_unique<zelk::BlockingCounter>(kTasks);
  std::atomic<int> done{0};
  std::atomic<int> zero_reports{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kTasks; ++i) {
    threads.emplace_back([&] {
      // Counted before the decrement, so all six increments must be visible once Wait() returns,
      // even if some threads are still running.
      ++done;
      if (counter->DecrementCount()) ++zero_reports;
    });
  }
  counter->Wait();
  EXPECT_EQ(done.load(), kTasks);
  // The threads use the counter through the captured pointer, and zero_reports is raised after
  // DecrementCount() returns, so both the reset and the check have to follow the joins.
  for (auto& t : threads) t.join();
  counter.reset();
  EXPECT_EQ(zero_reports.load(), 1);
  EXPECT_EQ(trace_signal.load(), 1);
  EXPECT_EQ(trace_wait.load(), 1);
  EXPECT_EQ(trace_continue.load(), 1);

  zelk::BlockingCounter none(0);
  none.Wait();  // returns at once
}

TEST(BlockingCounterDeathTest, Misuse) {
  EXPECT_DEATH({ zelk::BlockingCounter c(-1); }, "BlockingCounter initial_count negative");
  EXPECT_DEATH(
      {
        zelk::BlockingCounter c(1);
        c.DecrementCount();
        c.DecrementCount();
      },
      "BlockingCounter::DecrementCount\\(\\) called too many times");
  // The count stays at 1, so the thread remains blocked in Wait() while the main thread makes the
  // second call.
  EXPECT_DEATH(
      {
        zelk::BlockingCounter c(1);
        std::thread t([&] { c.Wait(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.Wait();
      },
      "multiple threads called Wait\\(\\)");
}

}  // namespace
