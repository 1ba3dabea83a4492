// Barrier: blocks a fixed number of threads until all have arrived.  Single
// use.  Exactly one thread, the last to leave, gets true from Block() and
// may then delete the barrier.
//
//   auto* barrier = new zelk::Barrier(kThreads);
//   // in each of kThreads threads:
//   if (barrier->Block()) delete barrier;

#ifndef ZELK_SYNCHRONIZATION_BARRIER_H_
#define ZELK_SYNCHRONIZATION_BARRIER_H_

#include "zelk/base/config.h"
#include "zelk/synchronization/mutex.h"
#include "zelk/synchronization/thread_annotations.h"

ZELK_NAMESPACE_BEGIN

class Barrier {
 public:
  explicit Barrier(int num_threads) : num_to_block_(num_threads), num_to_exit_(num_threads) {}
  Barrier(const Barrier&) = delete;
  Barrier& operator=(const Barrier&) = delete;

  // Waits until num_threads threads have called Block().  Calling it more
  // often than that is fatal.
  bool Block();

 private:
  Mutex lock_;
  int num_to_block_ ZELK_GUARDED_BY(lock_);
  int num_to_exit_ ZELK_GUARDED_BY(lock_);
};

ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_BARRIER_H_
