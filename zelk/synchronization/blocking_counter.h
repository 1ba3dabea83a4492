// BlockingCounter: lets one thread wait until a count of events, reported
// by other threads, has reached zero.  Single use.
//
//   zelk::BlockingCounter pending(kTasks);
//   for (int i = 0; i < kTasks; ++i) Spawn([&] { Work(); pending.DecrementCount(); });
//   pending.Wait();   // all kTasks have called DecrementCount()
//
// Once Wait() returns, no decrementing thread touches the object again, so
// the waiter may destroy it.

#ifndef ZELK_SYNCHRONIZATION_BLOCKING_COUNTER_H_
#define ZELK_SYNCHRONIZATION_BLOCKING_COUNTER_H_

#include <atomic>

#include "zelk/base/config.h"
#include "zelk/synchronization/mutex.h"
#include "zelk/synchronization/thread_annotations.h"

ZELK_NAMESPACE_BEGIN

class BlockingCounter {
 public:
  // A negative count is fatal.
  explicit BlockingCounter(int initial_count);
  BlockingCounter(const BlockingCounter&) = delete;
  BlockingCounter& operator=(const BlockingCounter&) = delete;

  // Returns true when this call brought the count to zero.  Decrementing
  // past zero is fatal.
  bool DecrementCount();

  // Blocks until the count is zero.  Only one thread may call it.
  void Wait();

 private:
  Mutex lock_;
  std::atomic<int> count_;
  int num_waiting_ ZELK_GUARDED_BY(lock_);
  bool done_ ZELK_GUARDED_BY(lock_);
};

ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_BLOCKING_COUNTER_H_
