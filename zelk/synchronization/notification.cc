// Notification: a one-shot event threads can wait for.

#include "zelk/synchronization/notification.h"

#include <atomic>

#include "zelk/base/internal/tracing.h"
#include "zelk/synchronization/mutex.h"

ZELK_NAMESPACE_BEGIN

using base_internal::ObjectKind;

void Notification::Notify() {
  base_internal::TraceSignal(this, ObjectKind::kNotification);
  // Storing the flag under the mutex makes this scope's unlock the point where threads blocked in
  // LockWhen can see their condition turned true. The destructor's lock relies on it too: whoever
  // sees the flag set knows the mutex was already taken here.
  MutexLock lock(&mutex_);
  notified_yet_.store(true, std::memory_order_release);
}

Notification::~Notification() {
  // A thread still inside Notify() holds the mutex; let it leave first.
  MutexLock lock(&mutex_);
}

void Notification::WaitForNotification() const {
  base_internal::TraceWait(this, ObjectKind::kNotification);
  // A notification that has already happened is seen by this acquire load, without touching the
  // mutex. Otherwise LockWhen returns with the mutex held, hence the bare Unlock.
  if (!HasBeenNotifiedInternal(&notified_yet_)) {
    mutex_.LockWhen(Condition(&HasBeenNotifiedInternal, &notified_yet_));
    mutex_.Unlock();
  }
  base_internal::TraceContinue(this, ObjectKind::kNotification);
}

bool Notification::WaitForNotificationWithTimeout(Duration timeout) const {
  base_internal::TraceWait(this, ObjectKind::kNotification);
  bool notified = HasBeenNotifiedInternal(&notified_yet_);
  if (!notified) {
    notified =
        mutex_.LockWhenWithTimeout(Condition(&HasBeenNotifiedInternal, &notified_yet_), timeout);
    // The mutex is held after a timeout as well, so the unlock does not depend on the result.
    mutex_.Unlock();
  }
  base_internal::TraceContinue(notified ? this : nullptr, ObjectKind::kNotification);
  return notified;
}

bool Notification::WaitForNotificationWithDeadline(Time deadline) const {
  base_internal::TraceWait(this, ObjectKind::kNotification);
  bool notified = HasBeenNotifiedInternal(&notified_yet_);
  if (!notified) {
    notified =
        mutex_.LockWhenWithDeadline(Condition(&HasBeenNotifiedInternal, &notified_yet_), deadline);
    mutex_.Unlock();
  }
  base_internal::TraceContinue(notified ? this : nullptr, ObjectKind::kNotification);
  return notified;
}

ZELK_NAMESPACE_END
