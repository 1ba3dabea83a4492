// Notification: a one-shot event.  One thread calls Notify() once; any
// number of threads wait for it.
//
//   zelk::Notification ready;
//   std::thread worker([&] { Prepare(); ready.Notify(); });
//   ready.WaitForNotification();
//   if (!done.WaitForNotificationWithTimeout(zelk::Seconds(1))) GiveUp();
//
// The object may be destroyed as soon as a wait has returned true, even if
// the notifying thread is still inside Notify().

#ifndef ZELK_SYNCHRONIZATION_NOTIFICATION_H_
#define ZELK_SYNCHRONIZATION_NOTIFICATION_H_

#include <atomic>

#include "zelk/base/config.h"
#include "zelk/synchronization/mutex.h"
#include "zelk/time/duration.h"
#include "zelk/time/time.h"

ZELK_NAMESPACE_BEGIN

class Notification {
 public:
  Notification() : notified_yet_(false) {}
  explicit Notification(bool prenotify) : notified_yet_(prenotify) {}
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  ~Notification();

  // Whether Notify() has been called (acquire: what the notifier wrote
  // before is visible after a true result).
  bool HasBeenNotified() const { return notified_yet_.load(std::memory_order_acquire); }

  // Blocks until notified.
  void WaitForNotification() const;
  // Blocks until notified or the time runs out; returns whether notified.
  bool WaitForNotificationWithTimeout(Duration timeout) const;
  bool WaitForNotificationWithDeadline(Time deadline) const;

  // Releases all waiters, now and later.  Call it once.
  void Notify();

 private:
  static bool HasBeenNotifiedInternal(const std::atomic<bool>* notified_yet) {
    return notified_yet->load(std::memory_order_acquire);
  }

  mutable Mutex mutex_;
  std::atomic<bool> notified_yet_;  // written with mutex_ held
};

ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_NOTIFICATION_H_
