/*
 * Exercises the locking primitives with real threads. The main thread pushes numbers into a
 * bounded WorkQueue while three consumers pop them, and Close, called after the last Push, is what
 * lets the consumers finish. The middle sections share one Mutex for reader locks, a timed wait
 * and a two-thread ping-pong, so each must release it before the next. Four workers then start on
 * a Notification, meet at a Barrier and report through a BlockingCounter.
 */
#include <atomic>
#include <chrono>
#include <deque>
#include <iostream>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "demo.h"
#include "zelk/synchronization/barrier.h"
#include "zelk/synchronization/blocking_counter.h"
#include "zelk/synchronization/mutex.h"
#include "zelk/synchronization/notification.h"
#include "zelk/time/clock.h"
#include "zelk/time/duration.h"

namespace {

// A bounded queue guarded by a Mutex, with conditional critical sections
// instead of condition variables.
class WorkQueue {
 public:
  void Push(int item) ZELK_LOCKS_EXCLUDED(mu_) {
    // The lock is acquired only when HasRoom holds, so there are at most 3 items here and at most
    // 4 after the push.
    zelk::MutexLock lock(&mu_, zelk::Condition(this, &WorkQueue::HasRoom));
    items_.push_back(item);
  }
  // False once closed and drained.
  bool Pop(int* item) ZELK_LOCKS_EXCLUDED(mu_) {
    zelk::MutexLock lock(&mu_, zelk::Condition(this, &WorkQueue::CanPop));
    // CanPop held when the lock was taken, so an empty queue here means closed. Testing for items
    // and not for closed_ lets everything queued before Close still be delivered.
    if (items_.empty()) return false;
    *item = items_.front();
    items_.pop_front();
    return true;
  }
  void Close() ZELK_LOCKS_EXCLUDED(mu_) {
    zelk::MutexLock lock(&mu_);
    // No signal is needed: the Mutex evaluates the waiters' conditions again when it is released,
    // and CanPop is now true for all of them.
    closed_ = true;
  }

 private:
  // The Mutex evaluates this with mu_ already held, so it must not lock mu_ itself; the same goes
  // for CanPop.
  bool HasRoom() const ZELK_EXCLUSIVE_LOCKS_REQUIRED(mu_) { return items_.size() < 4; }
  bool CanPop() const ZELK_EXCLUSIVE_LOCKS_REQUIRED(mu_) { return !items_.empty() || closed_; }

  zelk::Mutex mu_;
  std::deque<int> items_ ZELK_GUARDED_BY(mu_);
  bool closed_ ZELK_GUARDED_BY(mu_) = false;
};

}  // namespace

ZELK_DEMO(synchronization, "Mutex, Condition, CondVar, Notification, Barrier, BlockingCounter") {
  // Producers and consumers on a queue of four slots.
  WorkQueue queue;
  std::atomic<long> consumed_sum{0};
  std::vector<std::thread> consumers;
  for (int c = 0; c < 3; ++c) {
    // The lambda captures queue and consumed_sum by reference, so both must outlive the threads,
    // which the joins below ensure.
    consumers.emplace_back([&] {
      int item;
      while (queue.Pop(&item)) consumed_sum += item;
    });
  }
  for (int i = 1; i <= 1000; ++i) queue.Push(i);
  // Without this call the consumers would wait in Pop forever once the queue ran empty, and the
  // joins would not return.
  queue.Close();
  for (auto& t : consumers) t.join();
  std::cout << "3 consumers drained 1..1000 through a 4-slot queue: sum " << consumed_sum
            << " (expected 500500)\n";

  // Readers share, and the standard adaptors work.
  zelk::Mutex mu;
  {
    std::shared_lock<zelk::Mutex> a(mu);
    std::shared_lock<zelk::Mutex> b(mu);
    // An exclusive try_lock cannot succeed while readers hold the lock. The boolalpha flag stays
    // set on std::cout, so the later bools print as words too.
    std::cout << "two std::shared_lock holders at once; try_lock while they hold it: "
              << std::boolalpha << mu.try_lock() << "\n";
  }
  { std::lock_guard<zelk::Mutex> exclusive(mu); }

  // A timed wait for a condition that never comes true returns false, holding the lock.
  bool never = false;
  mu.Lock();
  const auto start = std::chrono::steady_clock::now();
  const bool became_true = mu.AwaitWithTimeout(zelk::Condition(&never), zelk::Milliseconds(30));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  mu.Unlock();
  std::cout << "AwaitWithTimeout(30ms) on a false condition: " << became_true << " after ~"
            << waited.count() << " ms\n";

  // CondVar ping-pong.
  zelk::CondVar cv;
  // Guarded by mu: 0 means the main thread moves next, 1 means pong does. Both sides wait in a
  // loop because a wakeup does not prove that the turn has changed. With two threads at most one
  // is waiting, so Signal is enough.
  int turn = 0;
  std::thread pong([&] {
    for (int i = 0; i < 1000; ++i) {
      zelk::MutexLock l(&mu);
      while (turn != 1) cv.Wait(&mu);
      turn = 0;
      cv.Signal();
    }
  });
  const auto pp_start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) {
    zelk::MutexLock l(&mu);
    while (turn != 0) cv.Wait(&mu);
    turn = 1;
    cv.Signal();
  }
  // Joining before the clock is read makes the last reply from pong part of the measured time.
  pong.join();
  const double pp_us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - pp_start)
          .count();
  std::cout << "1000 CondVar round trips: " << pp_us / 1000 << " us each\n";

  // One-shot primitives.
  zelk::Notification ready;
  // The counter and the barrier must match the number of workers: with fewer than four calls to
  // Block, the workers would never leave the barrier.
  zelk::BlockingCounter finished(4);
  zelk::Barrier barrier(4);
  std::atomic<int> last_out{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      ready.WaitForNotification();
      if (barrier.Block()) ++last_out;
      finished.DecrementCount();
    });
  }
  std::cout << "before Notify, a 10 ms wait for it: "
            << ready.WaitForNotificationWithTimeout(zelk::Milliseconds(10)) << "\n";
  ready.Notify();
  // This returns after the fourth DecrementCount, but the threads may still be exiting, and a
  // std::thread must be joined before it is destroyed.
  finished.Wait();
  for (auto& t : workers) t.join();
  std::cout << "4 workers passed the barrier; threads told they were last: " << last_out << "\n";

  // The flush puts this heading out before the log lines, which go to a different stream.
  std::cout << "debug log of a named mutex (raw log lines on standard error):\n" << std::flush;
  zelk::Mutex logged;
  logged.EnableDebugLog("demo_mutex");
  if (logged.TryLock()) logged.Unlock();
}
