// Runs every uncontended operation between two marker writes, for
// uncontended_paths_test.sh to check under strace that none of them makes
// a futex system call.  The markers are write(2) calls on a closed
// descriptor, which fail harmlessly but show up in the trace.

#include <unistd.h>

#include <mutex>
#include <shared_mutex>

#include "zelk/synchronization/barrier.h"
#include "zelk/synchronization/blocking_counter.h"
#include "zelk/synchronization/internal/create_thread_identity.h"
#include "zelk/synchronization/internal/per_thread_sem.h"
#include "zelk/synchronization/mutex.h"
#include "zelk/synchronization/notification.h"

namespace {

void Marker(const char* text, size_t length) {
  ssize_t ignored = write(-1, text, length);
  (void)ignored;
}

bool True(void*) { return true; }

void UncontendedOperations(zelk::base_internal::ThreadIdentity* self) {
  zelk::Mutex mu;
  zelk::CondVar cv;
  mu.Lock();
  mu.Unlock();
  mu.ReaderLock();
  mu.ReaderLock();
  mu.ReaderUnlock();
  mu.ReaderUnlock();
  if (mu.TryLock()) mu.Unlock();
  if (mu.ReaderTryLock()) mu.ReaderUnlock();
  { std::lock_guard<zelk::Mutex> l(mu); }
  { std::shared_lock<zelk::Mutex> l(mu); }
  { zelk::MutexLock l(&mu); }
  mu.LockWhen(zelk::Condition(True, nullptr));
  mu.Await(zelk::Condition::kTrue);
  mu.AwaitWithTimeout(zelk::Condition::kTrue, zelk::Seconds(1));
  mu.Unlock();
  mu.ReaderLockWhen(zelk::Condition::kTrue);
  mu.ReaderUnlock();
  cv.Signal();
  cv.SignalAll();

  zelk::Notification done;
  done.Notify();
  done.WaitForNotification();
  done.WaitForNotificationWithTimeout(zelk::Seconds(1));

  zelk::BlockingCounter counter(1);
  counter.DecrementCount();
  counter.Wait();
  zelk::Barrier barrier(1);
  barrier.Block();

  // A post that finds a positive count (the caller posted once before),
  // and waits that find pending posts.
  using zelk::synchronization_internal::KernelTimeout;
  using zelk::synchronization_internal::PerThreadSem;
  PerThreadSem::Post(self);
  PerThreadSem::Wait(KernelTimeout::Never());
  PerThreadSem::Wait(KernelTimeout::Never());
}

}  // namespace

int main() {
  zelk::base_internal::ThreadIdentity* self =
      zelk::synchronization_internal::GetOrCreateCurrentThreadIdentity();
  using zelk::synchronization_internal::PerThreadSem;
  // Each post here finds a zero count and wakes (a system call); the one
  // inside UncontendedOperations finds it positive.
  PerThreadSem::Post(self);
  UncontendedOperations(self);  // warm up: one-time setup may sleep
  PerThreadSem::Post(self);
  Marker("zelk-begin", 10);
  UncontendedOperations(self);
  Marker("zelk-end", 8);
  return 0;
}
