// The POSIX semaphore waiter.

#include "zelk/synchronization/internal/sem_waiter.h"

#include <semaphore.h>

#include <cerrno>

#include "zelk/base/internal/raw_logging.h"

// Parks a thread on a semaphore while the atomic wakeups_ holds the posts that Wait must consume.
// A semaphore token only says "look again", so Poke can add one without a post and Wait returns
// true only after lowering wakeups_.
ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

SemWaiter::SemWaiter() : wakeups_(0) {
  if (sem_init(&sem_, 0, 0) != 0) {
    ZELK_RAW_LOG(FATAL, "sem_init failed with errno %d\n", errno);
  }
}

int SemWaiter::TimedWait(KernelTimeout t) {
  if (!t.has_timeout()) return sem_wait(&sem_) == 0 ? 0 : errno;
  const timespec abs = t.MakeAbsTimespec();
  return sem_timedwait(&sem_, &abs) == 0 ? 0 : errno;
}

bool SemWaiter::Wait(KernelTimeout t) {
  bool first_pass = true;
  for (;;) {
    int x = wakeups_.load(std::memory_order_relaxed);
    while (x != 0) {
      // A failed exchange reloads x, so the loop retries until it takes a post or sees 0. Acquire
      // pairs with the release in Post.
      if (wakeups_.compare_exchange_weak(x, x - 1, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
        return true;
      }
    }
    if (!first_pass) MaybeBecomeIdle();
    for (;;) {
      const int err = TimedWait(t);
      if (err == 0) break;
      if (err == EINTR) continue;
      if (err == ETIMEDOUT) return false;
      if (t.has_timeout()) {
        ZELK_RAW_LOG(FATAL, "SemWaiter::TimedWait() failed: %d", err);
      }
      ZELK_RAW_LOG(FATAL, "sem_wait failed: %d", err);
    }
    first_pass = false;
  }
}

void SemWaiter::Post() {
  // Only the step from 0 needs a token: two posts in a row take wakeups_ to 2 but call sem_post
  // once, and Wait consumes both without blocking.
  if (wakeups_.fetch_add(1, std::memory_order_release) == 0) Poke();
}

void SemWaiter::Poke() {
  if (sem_post(&sem_) != 0) {
    ZELK_RAW_LOG(FATAL, "sem_post failed with errno %d\n", errno);
  }
}

}  // namespace synchronization_internal
ZELK_NAMESPACE_END
