// Stress tests: many threads mixing every operation of Mutex and CondVar,
// checked by occupancy counters, and a producer/consumer run differential
// against std::condition_variable.  The ThreadSanitizer build runs them too,
// which also catches any access the lock failed to order.
//
// ZELK_LONG_TESTS=1 runs them longer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/synchronization/mutex.h"
#include "zelk/time/clock.h"
#include "zelk/time/duration.h"

namespace {

using zelk::Condition;

// State common to all workers of one run. The occupancy counters are atomics separate from the
// mutex, so they can expose an overlap that the mutex should have prevented. The waits_ counters
// cover just the untimed waits.
struct Shared {
  zelk::Mutex mu;
  zelk::CondVar cv;
  int value = 0;  // guarded by mu
  std::atomic<int> writers{0};
  std::atomic<int> readers{0};
  std::atomic<int> violations{0};
  std::atomic<long> waits_started{0};
  std::atomic<long> waits_ended{0};
};

// A writer never overlaps anyone; a reader never overlaps a writer.
void WriterSection(Shared& s) {
  // fetch_add returns the previous count, so a second writer entering during an overlap gets 1 and
  // records a violation.
  if (s.writers.fetch_add(1) != 0 || s.readers.load() != 0) ++s.violations;
  ++s.value;
  // Checking again after the update catches a thread that came in during the section; the count
  // must still be exactly this writer's 1.
  if (s.writers.load() != 1 || s.readers.load() != 0) ++s.violations;
  s.writers.fetch_sub(1);
}

// Call with the mutex held in shared mode. Other readers are allowed, so just the writer count is
// checked, on entry and again before leaving.
void ReaderSection(Shared& s) {
  s.readers.fetch_add(1);
  if (s.writers.load() != 0) ++s.violations;
  // The volatile copy keeps the read from being optimised away, so a race detector can see it.
  volatile int seen = s.value;
  (void)seen;
  if (s.writers.load() != 0) ++s.violations;
  s.readers.fetch_sub(1);
}

// Condition arguments hold a pointer to the value, so each evaluation reads the current number
// instead of a copy from when the wait began.
struct ModArg {
  const int* value;
  int mod;
};
// Zero counts as divisible, so these conditions are true on a fresh Shared.
bool DivisibleBy(ModArg* a) { return *a->value % a->mod == 0; }
struct ChangeArg {
  const int* value;
  int observed;
};
bool Changed(ChangeArg* a) { return *a->value != a->observed; }

// Runs a pseudo-random mix of lock operations. Untimed waits depend on other threads changing the
// value or signalling, so a worker running alone could block forever; the test's main loop
// supplies that progress.
void Worker(Shared& s, uint32_t seed, long iterations) {
  uint32_t r = seed;
  auto next = [&r] {
    // A linear congruential step with unsigned wraparound. The result is taken from bits 16 to 30,
    // as the low bits of such a generator repeat with short periods.
    r = r * 1103515245u + 12345u;
    return (r >> 16) & 0x7fff;
  };
  ModArg by3{&s.value, 3}, by5{&s.value, 5}, by2{&s.value, 2}, by7{&s.value, 7};
  for (long i = 0; i < iterations; ++i) {
    switch (next() % 16) {
      case 0:
        s.mu.Lock();
        WriterSection(s);
        s.mu.Unlock();
        break;
      case 1:
        s.mu.ReaderLock();
        ReaderSection(s);
        s.mu.ReaderUnlock();
        break;
      case 2:
        if (s.mu.TryLock()) {
          WriterSection(s);
          s.mu.Unlock();
        }
        break;
      case 3:
        if (s.mu.ReaderTryLock()) {
          ReaderSection(s);
          s.mu.ReaderUnlock();
        }
        break;
      case 4: {  // untimed Await, exclusive
        s.mu.Lock();
        // The snapshot is taken under the lock, so the condition starts out false and Await has to
        // wait for another thread's WriterSection.
        ChangeArg change{&s.value, s.value};
        ++s.waits_started;
        s.mu.Await(Condition(Changed, &change));
        ++s.waits_ended;
        WriterSection(s);
        s.mu.Unlock();
        break;
      }
      case 5:
        s.mu.Lock();
        // The result is ignored because the mutex is held again after either outcome, which is all
        // WriterSection needs.
        s.mu.AwaitWithTimeout(Condition(DivisibleBy, &by7), zelk::Microseconds(500));
        WriterSection(s);
        s.mu.Unlock();
        break;
      case 6:
        ++s.waits_started;
        s.mu.LockWhen(Condition(DivisibleBy, &by3));
        ++s.waits_ended;
        if (s.value % 3 != 0) ++s.violations;  // held with the condition true
        WriterSection(s);
        s.mu.Unlock();
        break;
      case 7: {
        const bool ok =
            s.mu.LockWhenWithTimeout(Condition(DivisibleBy, &by5), zelk::Microseconds(300));
        // The lock is held when the call returns, so the value cannot move and the result must
        // agree with the condition. With value 10 it must be true, with 11 false.
        if (ok != (s.value % 5 == 0)) ++s.violations;
        WriterSection(s);
        s.mu.Unlock();
        break;
      }
      case 8:
        ++s.waits_started;
        s.mu.ReaderLockWhen(Condition(DivisibleBy, &by2));
        ++s.waits_ended;
        ReaderSection(s);
        s.mu.ReaderUnlock();
        break;
      case 9: {
        const bool ok = s.mu.ReaderLockWhenWithDeadline(Condition(DivisibleBy, &by7),
                                                        zelk::Now() + zelk::Microseconds(300));
        // The same agreement is required in shared mode, where holding the lock keeps writers out.
        if (ok != (s.value % 7 == 0)) ++s.violations;
        ReaderSection(s);
        s.mu.ReaderUnlock();
        break;
      }
      case 10: {  // untimed CondVar wait
        s.mu.Lock();
        const int observed = s.value;
        ++s.waits_started;
        while (s.value == observed) s.cv.Wait(&s.mu);
        ++s.waits_ended;
        WriterSection(s);
        s.mu.Unlock();
        break;
      }
      case 11:
        s.mu.Lock();
        s.cv.WaitWithTimeout(&s.mu, zelk::Microseconds(200));
        WriterSection(s);
        s.mu.Unlock();
        break;
      case 12:
        s.mu.ReaderLock();
        // Waits on the condition variable while holding the mutex in shared mode; it must come
        // back in that mode, since ReaderSection and ReaderUnlock follow.
        s.cv.WaitWithTimeout(&s.mu, zelk::Microseconds(200));
        ReaderSection(s);
        s.mu.ReaderUnlock();
        break;
      case 13:
        s.mu.Lock();
        WriterSection(s);
        s.cv.Signal();
        s.mu.Unlock();
        break;
      case 14:
        // Signals without holding the mutex, unlike the case above.
        s.cv.SignalAll();
        break;
      case 15: {  // untimed Await in shared mode
        s.mu.ReaderLock();
        ChangeArg change{&s.value, s.value};
        ++s.waits_started;
        s.mu.Await(Condition(Changed, &change));
        ++s.waits_ended;
        ReaderSection(s);
        s.mu.ReaderUnlock();
        break;
      }
    }
  }
}

TEST(SynchronizationStress, OccupancyUnderEveryOperation) {
  Shared s;
  const int kThreads = 8;
  const long iterations = zelk_testing::SweepCount(1500, 40000);
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Multiplying by t + 1 gives each thread its own seed, and a nonzero one for thread 0.
      Worker(s, 0x9e3779b9u * static_cast<uint32_t>(t + 1), iterations);
      ++finished;
    });
  }
  // Keeps every untimed wait satisfiable: the value keeps changing and the
  // condition variable keeps being signalled until all workers are done.
  while (finished.load() < kThreads) {
    {
      // The main thread is a writer like the others and obeys the same occupancy rule. Each pass
      // adds one to the value, so the multiples that LockWhen callers wait for keep coming round.
      zelk::MutexLock l(&s.mu);
      WriterSection(s);
    }
    s.cv.SignalAll();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(s.violations.load(), 0);
  // Compared after the joins, when no wait can still be in progress.
  EXPECT_EQ(s.waits_started.load(), s.waits_ended.load());
  EXPECT_GT(s.waits_started.load(), 0);
  EXPECT_TRUE(s.mu.TryLock());  // left unlocked, with no waiters
  s.mu.Unlock();
}

// --- Producer/consumer, differential against the standard library ---------

struct ZelkSync {
  zelk::Mutex mu;
  zelk::CondVar cv;
  void lock() { mu.Lock(); }
  void unlock() { mu.Unlock(); }
  // True when the wait timed out.
  bool WaitFor(std::chrono::microseconds us) {
    return cv.WaitWithTimeout(&mu, zelk::Microseconds(us.count()));
  }
  void Signal() { cv.Signal(); }
  void SignalAll() { cv.SignalAll(); }
};

// Offers the same members as ZelkSync, so that ProducerConsumer can be instantiated with either.
// WaitFor expects the caller to hold the lock and returns with it held.
struct StdSync {
  std::mutex mu;
  std::condition_variable cv;
  void lock() { mu.lock(); }
  void unlock() { mu.unlock(); }
  bool WaitFor(std::chrono::microseconds us) {
    // wait_for needs a unique_lock, so this one adopts the mutex the caller already holds. Without
    // the release() below, its destructor would unlock the mutex and the caller's own unlock would
    // be a second one.
    std::unique_lock<std::mutex> held(mu, std::adopt_lock);
    const bool timed_out = cv.wait_for(held, us) == std::cv_status::timeout;
    held.release();  // still locked, by the caller
    return timed_out;
  }
  void Signal() { cv.notify_one(); }
  void SignalAll() { cv.notify_all(); }
};

struct RunResult {
  long consumed = 0;
  uint64_t sum = 0;
  uint64_t xor_all = 0;
  long timeouts = 0;
};

// Passes numbered items through a small bounded queue and returns totals that do not depend on the
// order of consumption, so runs with different scheduling can be compared.
template <typename Sync>
RunResult ProducerConsumer(int producers, int consumers, long per_producer) {
  Sync sync;
  std::deque<uint64_t> queue;  // guarded by sync
  const size_t kCapacity = 8;
  long produced_total = 0;  // guarded
  const long target = producers * per_producer;
  RunResult result;
  std::atomic<long> timeouts{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      for (long i = 0; i < per_producer; ++i) {
        // The producer index sits above bit 40 and the sequence number below, so items are
        // distinct: producer 2, step 5 gives 2 * 2^40 + 5.
        const uint64_t item = (static_cast<uint64_t>(p) << 40) | i;
        sync.lock();
        // Timed waits racing the consumers' signals.
        while (queue.size() >= kCapacity) {
          if (sync.WaitFor(std::chrono::microseconds(50))) ++timeouts;
        }
        queue.push_back(item);
        ++produced_total;
        sync.unlock();
        // Producers and consumers wait on one condition variable, so this single signal may wake
        // another producer. The time limits on the waits keep that from stalling the run.
        sync.Signal();
      }
    });
  }
  for (int c = 0; c < consumers; ++c) {
    threads.emplace_back([&] {
      for (;;) {
        sync.lock();
        // Waiting ends when there is an item or when nothing more will be produced. An empty queue
        // after the loop therefore means the work is finished.
        while (queue.empty() && produced_total < target) {
          if (sync.WaitFor(std::chrono::microseconds(30))) ++timeouts;
        }
        if (queue.empty()) {  // everything produced and consumed
          sync.unlock();
          // Wakes other idle consumers so that they notice the end as well.
          sync.SignalAll();
          return;
        }
        const uint64_t item = queue.front();
        queue.pop_front();
        ++result.consumed;
        result.sum += item;
        // Multiplying by an odd constant maps distinct items to distinct 64-bit values before the
        // xor. An item consumed twice cancels out here but is added twice to the sum, which wraps
        // modulo 2^64.
        result.xor_all ^= item * 0x9e3779b97f4a7c15ull;
        sync.unlock();
        sync.SignalAll();  // wakes producers waiting for room
      }
    });
  }
  for (auto& t : threads) t.join();
  // Reported but not compared, since the number of timeouts depends on scheduling.
  result.timeouts = timeouts.load();
  return result;
}

TEST(SynchronizationStress, ProducerConsumerMatchesTheStandardLibrary) {
  const long per_producer = zelk_testing::SweepCount(3000, 100000);
  // Balanced, producer-heavy and consumer-heavy shapes, which lean towards a full queue in the
  // second case and an empty one in the third.
  const struct { int producers, consumers; } shapes[] = {{1, 1}, {4, 2}, {2, 5}};
  for (const auto& shape : shapes) {
    const RunResult ours =
        ProducerConsumer<ZelkSync>(shape.producers, shape.consumers, per_producer);
    const RunResult theirs =
        ProducerConsumer<StdSync>(shape.producers, shape.consumers, per_producer);
    // The expected totals are recomputed without threads, so an error shared by both runs would
    // still show.
    uint64_t sum = 0, xor_all = 0;
    for (int p = 0; p < shape.producers; ++p) {
      for (long i = 0; i < per_producer; ++i) {
        const uint64_t item = (static_cast<uint64_t>(p) << 40) | i;
        sum += item;
        xor_all ^= item * 0x9e3779b97f4a7c15ull;
      }
    }
    SCOPED_TRACE(testing::Message()
                 << shape.producers << " producers, " << shape.consumers << " consumers");
    EXPECT_EQ(ours.consumed, shape.producers * per_producer);
    EXPECT_EQ(ours.consumed, theirs.consumed);
    EXPECT_EQ(ours.sum, sum);
    EXPECT_EQ(ours.sum, theirs.sum);
    EXPECT_EQ(ours.xor_all, xor_all);
    EXPECT_EQ(ours.xor_all, theirs.xor_all);
  }
}

}  // namespace
