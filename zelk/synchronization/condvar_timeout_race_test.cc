// A timed CondVar wait whose deadline passes just as a Signal takes the
// waiter: the wait must report the signal, not a timeout, and the wake-up
// must not be lost.  The race is made deterministic by replacing the
// library's per-thread semaphore hooks (weak symbols) with this program's
// own, which fire a Signal at the moment a wait is about to time out.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "gtest/gtest.h"
#include "zelk/synchronization/internal/per_thread_sem.h"
#include "zelk/synchronization/internal/thread_identity_record.h"
#include "zelk/synchronization/mutex.h"
#include "zelk/time/duration.h"

namespace {

using zelk::base_internal::ThreadIdentity;
using zelk::synchronization_internal::KernelTimeout;

// The replacement semaphore, in the identity's waiter storage.
struct TestSem {
  std::mutex mu;
  std::condition_variable cv;
  int posts = 0;
};

TestSem* SemOf(ThreadIdentity* identity) {
  return reinterpret_cast<TestSem*>(&identity->waiter_state);
}

std::atomic<zelk::CondVar*> signal_on_timeout{nullptr};
std::atomic<int> hook_waits{0};

}  // namespace

extern "C" {

void ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemInit)(ThreadIdentity* identity) {
  static_assert(sizeof(TestSem) <= sizeof(identity->waiter_state), "fits");
  new (SemOf(identity)) TestSem();
}

void ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemPost)(ThreadIdentity* identity) {
  TestSem* s = SemOf(identity);
  std::lock_guard<std::mutex> l(s->mu);
  ++s->posts;
  s->cv.notify_one();
}

void ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemPoke)(ThreadIdentity*) {}

bool ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemWait)(KernelTimeout t) {
  ++hook_waits;
  ThreadIdentity* identity = zelk::synchronization_internal::GetOrCreateCurrentThreadIdentity();
  TestSem* s = SemOf(identity);
  std::unique_lock<std::mutex> l(s->mu);
  while (s->posts == 0) {
    if (!t.has_timeout()) {
      s->cv.wait(l);
    } else if (s->cv.wait_for(l, t.ToChronoDuration()) == std::cv_status::timeout &&
               s->posts == 0) {
      // About to report a timeout: let a signaller win the race first.
      if (zelk::CondVar* cv = signal_on_timeout.exchange(nullptr)) {
        l.unlock();
        cv->Signal();
        l.lock();
      }
      return false;
    }
  }
  --s->posts;
  return true;
}

}  // extern "C"

namespace {

TEST(CondVarTimeoutRace, SignalThatDetachedTheWaiterWins) {
  zelk::Mutex mu;
  zelk::CondVar cv;
  mu.Lock();
  signal_on_timeout = &cv;
  // The wait times out, the Signal detaches this thread before Remove can,
  // and the wait reports that it was signalled.
  EXPECT_FALSE(cv.WaitWithTimeout(&mu, zelk::Milliseconds(5)));
  mu.AssertHeld();
  EXPECT_EQ(signal_on_timeout.load(), nullptr);
  // The Signal's post may still be pending; waits loop on the queue state,
  // so a later timed wait still times out.
  EXPECT_TRUE(cv.WaitWithTimeout(&mu, zelk::Milliseconds(5)));
  mu.Unlock();
  EXPECT_GT(hook_waits.load(), 0);  // the replacement hooks were used
}

TEST(CondVarTimeoutRace, SignalToAnotherWaiterIsNotLost) {
  // Two waiters; the first to time out fires a Signal that takes the other
  // (which waits without a deadline).  That one must wake.
  zelk::Mutex mu;
  zelk::CondVar cv;
  std::atomic<bool> untimed_returned{false};
  std::atomic<bool> untimed_waiting{false};
  std::thread untimed([&] {
    zelk::MutexLock l(&mu);
    untimed_waiting = true;
    cv.Wait(&mu);
    untimed_returned = true;
  });
  while (!untimed_waiting) std::this_thread::yield();
  {
    zelk::MutexLock l(&mu);  // the untimed waiter is on the list now
    signal_on_timeout = &cv;
    EXPECT_TRUE(cv.WaitWithTimeout(&mu, zelk::Milliseconds(5)));
  }
  untimed.join();
  EXPECT_TRUE(untimed_returned);
}

}  // namespace
