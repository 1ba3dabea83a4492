#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/synchronization/mutex.h"
#include "zelk/time/clock.h"
#include "zelk/time/duration.h"

namespace {

using zelk::CondVar;
using zelk::Mutex;
using zelk::MutexLock;

TEST(CondVar, SignalWithoutWaitersDoesNothing) {
  CondVar cv;
  cv.Signal();
  cv.SignalAll();
  Mutex mu;
  MutexLock l(&mu);
  EXPECT_TRUE(cv.WaitWithTimeout(&mu, zelk::Milliseconds(1)));  // no post kept
}

TEST(CondVar, TimeoutsReturnHoldingTheMutexInTheSameMode) {
  Mutex mu;
  CondVar cv;
  mu.Lock();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(cv.WaitWithTimeout(&mu, zelk::Milliseconds(20)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19));
  mu.AssertHeld();
  EXPECT_TRUE(cv.WaitWithDeadline(&mu, zelk::Now() + zelk::Milliseconds(5)));
  EXPECT_TRUE(cv.WaitWithDeadline(&mu, zelk::InfinitePast()));
  mu.Unlock();

  mu.ReaderLock();
  EXPECT_TRUE(cv.WaitWithTimeout(&mu, zelk::Milliseconds(5)));
  mu.AssertReaderHeld();
  EXPECT_FALSE(mu.TryLock());  // still a reader, not a writer
  mu.ReaderUnlock();
  EXPECT_TRUE(mu.TryLock());
  mu.Unlock();
}

TEST(CondVar, SignalWakesOneAndSignalAllWakesAll) {
  Mutex mu;
  CondVar cv;
  int tickets = 0;
  int waiting = 0;
  int woken = 0;
  const int kWaiters = 6;
  std::vector<std::thread> threads;
  for (int i = 0; i < kWaiters; ++i) {
    threads.emplace_back([&] {
      MutexLock l(&mu);
      ++waiting;
      while (tickets == 0) cv.Wait(&mu);
      --tickets;
      ++woken;
    });
  }
  auto wait_for = [&](int n) {
    for (;;) {
      {
        MutexLock l(&mu);
        if (waiting == n) return;
      }
      std::this_thread::yield();
    }
  };
  wait_for(kWaiters);
  {
    MutexLock l(&mu);
    tickets = 1;
    cv.Signal();  // with the mutex held: the waiter moves to its queue
  }
  for (;;) {
    MutexLock l(&mu);
    if (woken == 1) break;
    mu.Unlock();
    std::this_thread::yield();
    mu.Lock();
  }
  {
    MutexLock l(&mu);
    tickets = kWaiters - 1;
  }
  cv.SignalAll();  // without the mutex: woken directly
  for (auto& t : threads) t.join();
  EXPECT_EQ(woken, kWaiters);
  EXPECT_EQ(tickets, 0);
}

TEST(CondVar, ReaderWaitersAreTransferredBackAsReaders) {
  Mutex mu;
  CondVar cv;
  bool go = false;
  std::atomic<int> readers_back{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      mu.ReaderLock();
      while (!go) cv.Wait(&mu);
      readers_back.fetch_add(1);
      // All three hold the lock shared at once.
      while (readers_back.load() < 3) std::this_thread::yield();
      mu.ReaderUnlock();
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  mu.Lock();
  go = true;
  cv.SignalAll();
  mu.Unlock();
  for (auto& t : threads) t.join();
  EXPECT_EQ(readers_back.load(), 3);
}

TEST(CondVar, SignalWhileReadersHoldMovesAWriterToTheMutexQueue) {
  Mutex mu;
  CondVar cv;
  std::atomic<bool> waiting{false};
  std::atomic<bool> returned{false};
  std::thread writer([&] {
    MutexLock l(&mu);
    waiting = true;
    cv.Wait(&mu);
    returned = true;
  });
  while (!waiting) std::this_thread::yield();
  mu.ReaderLock();  // the writer is on the CondVar now, not holding mu
  cv.Signal();      // the writer cannot run yet: it is queued on mu
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(returned.load());
  mu.ReaderUnlock();  // wakes it
  writer.join();
  EXPECT_TRUE(returned);
}

TEST(CondVar, ReaderSignalledWhileReadersHoldRunsAtOnce) {
  // A shared-mode waiter does not conflict with readers: Signal wakes it
  // directly, and it reacquires shared while this thread still reads.
  Mutex mu;
  CondVar cv;
  std::atomic<bool> waiting{false};
  std::atomic<bool> returned{false};
  std::thread reader([&] {
    mu.ReaderLock();
    waiting = true;
    cv.Wait(&mu);
    returned = true;
    mu.ReaderUnlock();
  });
  while (!waiting) std::this_thread::yield();
  // Exclusive access proves the waiter has released its share, which it
  // does only once it is on the CondVar.
  mu.Lock();
  mu.Unlock();
  mu.ReaderLock();
  cv.Signal();
  for (int i = 0; i < 20000 && !returned; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  EXPECT_TRUE(returned.load());  // while this thread still holds it shared
  mu.ReaderUnlock();
  reader.join();
}

std::vector<std::string>* traced = nullptr;

TEST(CondVar, TracerAndDebugLog) {
  static std::vector<std::string> events;
  traced = &events;
  zelk::RegisterCondVarTracer([](const char* msg, const void*) { traced->push_back(msg); });
  Mutex mu;
  CondVar cv;
  cv.EnableDebugLog("cv_name");
  testing::internal::CaptureStderr();
  {
    MutexLock l(&mu);
    cv.WaitWithTimeout(&mu, zelk::Milliseconds(1));
  }
  cv.Signal();
  cv.SignalAll();
  const std::string log = testing::internal::GetCapturedStderr();
  for (const char* text : {"Wait on 0x", "Wait unblocked 0x", "Signal on 0x", "SignalAll on 0x"}) {
    EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
  }
  EXPECT_NE(log.find(" cv_name  @"), std::string::npos) << log;
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "Wait");
  EXPECT_EQ(events[1], "Unwait");
}

}  // namespace
