// The pthread mutex and condition-variable waiter.

#include "zelk/synchronization/internal/pthread_waiter.h"

#include <pthread.h>

#include <cerrno>

#include "zelk/base/internal/raw_logging.h"

// Blocks a thread until a post is available or its timeout expires, with both counters guarded by
// one mutex. Post adds to wakeup_count_ and Wait takes one off, so a post made before the wait is
// kept and lets the next Wait return without blocking. Poke signals without adding a post, which
// sends the waiter round its loop to check for idleness.
ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {
namespace {

class PthreadMutexHolder {
 public:
  explicit PthreadMutexHolder(pthread_mutex_t* mu) : mu_(mu) {
    const int err = pthread_mutex_lock(mu_);
    if (err != 0) ZELK_RAW_LOG(FATAL, "pthread_mutex_lock failed: %d", err);
  }
  PthreadMutexHolder(const PthreadMutexHolder&) = delete;
  PthreadMutexHolder& operator=(const PthreadMutexHolder&) = delete;
  ~PthreadMutexHolder() {
    const int err = pthread_mutex_unlock(mu_);
    if (err != 0) ZELK_RAW_LOG(FATAL, "pthread_mutex_unlock failed: %d", err);
  }

 private:
  pthread_mutex_t* mu_;
};

}  // namespace

PthreadWaiter::PthreadWaiter() : waiter_count_(0), wakeup_count_(0) {
  int err = pthread_mutex_init(&mu_, nullptr);
  if (err != 0) ZELK_RAW_LOG(FATAL, "pthread_mutex_init failed: %d", err);
  err = pthread_cond_init(&cv_, nullptr);
  if (err != 0) ZELK_RAW_LOG(FATAL, "pthread_cond_init failed: %d", err);
}

int PthreadWaiter::TimedWait(KernelTimeout t) {
  const timespec abs = t.MakeAbsTimespec();
  return pthread_cond_timedwait(&cv_, &mu_, &abs);
}

bool PthreadWaiter::Wait(KernelTimeout t) {
  PthreadMutexHolder h(&mu_);
  ++waiter_count_;
  bool first_pass = true;
  // The count decides, not the wake-up: a poke or a spurious wake-up leaves it at 0, so the thread
  // checks idleness and blocks again. The condition wait releases mu_ while blocked, which lets
  // Post in.
  while (wakeup_count_ == 0) {
    if (!first_pass) MaybeBecomeIdle();
    if (!t.has_timeout()) {
      const int err = pthread_cond_wait(&cv_, &mu_);
      if (err != 0) ZELK_RAW_LOG(FATAL, "pthread_cond_wait failed: %d", err);
    } else {
      const int err = TimedWait(t);
      // Leaves waiter_count_ balanced; wakeup_count_ is untouched, so a post that raced the
      // deadline stays for the next Wait.
      if (err == ETIMEDOUT) {
        --waiter_count_;
        return false;
      }
      if (err != 0) {
        ZELK_RAW_LOG(FATAL, "PthreadWaiter::TimedWait() failed: %d", err);
      }
    }
    first_pass = false;
  }
  --wakeup_count_;
  --waiter_count_;
  return true;
}

void PthreadWaiter::Post() {
  PthreadMutexHolder h(&mu_);
  ++wakeup_count_;
  InternalCondVarPoke();
}

void PthreadWaiter::Poke() {
  PthreadMutexHolder h(&mu_);
  InternalCondVarPoke();
}

void PthreadWaiter::InternalCondVarPoke() {
  // Skipping the signal loses nothing, since Wait reads wakeup_count_ under the same mutex before
  // it blocks.
  if (waiter_count_ != 0) {
    const int err = pthread_cond_signal(&cv_);
    if (ZELK_PREDICT_FALSE(err != 0)) {
      ZELK_RAW_LOG(FATAL, "pthread_cond_signal failed: %d", err);
    }
  }
}

}  // namespace synchronization_internal
ZELK_NAMESPACE_END
