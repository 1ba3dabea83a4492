// The per-thread record of the synchronization layer, ThreadIdentity, and
// its queueing part PerThreadSynch.  zelk/base/internal/thread_identity.h
// keeps the calling thread's pointer; this header says what it points at.
//
//   ThreadIdentity* id = synchronization_internal::GetOrCreateCurrentThreadIdentity();
//   PerThreadSynch* s = &id->per_thread_synch;   // same address as id
//
// Layout (addresses 256-aligned, so Mutex and CondVar words can keep a
// PerThreadSynch address in their high bits and flags in the low byte):
//
//   ThreadIdentity
//   +--------------------+ 0    <- 256-aligned
//   | PerThreadSynch     |      queue links, wait state of Mutex/CondVar
//   +--------------------+
//   | waiter_state[256]  |      the waiter object lives here (placement new)
//   +--------------------+
//   | blocked_count_ptr, ticker, wait_start, is_idle, next (free list)
//   +--------------------+
//
// Fields of PerThreadSynch are written by their own thread, or by another
// thread holding the spin bit of the queue the record sits on; `state` moves
// from kQueued to kAvailable with a release store, which hands the record
// back to its thread.

#ifndef ZELK_SYNCHRONIZATION_INTERNAL_THREAD_IDENTITY_RECORD_H_
#define ZELK_SYNCHRONIZATION_INTERNAL_THREAD_IDENTITY_RECORD_H_

#include <atomic>
#include <cstdint>

#include "zelk/base/config.h"
#include "zelk/base/internal/thread_identity.h"

ZELK_NAMESPACE_BEGIN

struct SynchLocksHeld;
struct SynchWaitParams;

namespace base_internal {

struct PerThreadSynch {
  static constexpr int kLowZeroBits = 8;
  static constexpr int kAlignment = 1 << kLowZeroBits;

  // The identity that this record is the first member of.
  ThreadIdentity* thread_identity() { return reinterpret_cast<ThreadIdentity*>(this); }

  PerThreadSynch* next;  // next waiter in a circular wait queue
  // If non-null, every entry up to and including *skip waits for the same
  // thing as this one, and a scan may pass them in one step.
  PerThreadSynch* skip;
  bool may_skip;               // false while an unlocker uses this as a terminator
  bool wake;                   // to be woken by the current unlock
  bool cond_waiter;            // queued for a CondVar wait or an Await
  bool maybe_unlocking;        // at the tail: an unlocker may be scanning
  bool suppress_fatal_errors;  // set in fatal signal handlers
  int priority;                // scheduling priority, refreshed now and then

  enum State { kAvailable, kQueued };
  std::atomic<State> state;

  SynchWaitParams* waitp;  // the current wait, or null
  // Reader count (times kMuOne) while this record is the tail of a queue of
  // a reader-held Mutex.
  intptr_t readers;
  int64_t next_priority_read_cycles;  // cycle clock of the next refresh
  SynchLocksHeld* all_locks;          // for deadlock detection; unused here
};

struct ThreadIdentity {
  PerThreadSynch per_thread_synch;  // must stay first

  // Storage for the waiter object; the futex waiter uses 4 bytes of it.
  // Aligned to 8 rather than to a pointer: the POSIX waiters hold 64-bit
  // fields also on 32-bit ARM, where the record's int64_t field already
  // places this storage at a multiple of 8.
  struct WaiterState {
    alignas(8) char data[256];
  } waiter_state;

  std::atomic<int>* blocked_count_ptr;  // set by a thread pool, or null
  std::atomic<int> ticker;              // advanced about once a second
  std::atomic<int> wait_start;          // ticker when the wait began; 0: none
  std::atomic<bool> is_idle;            // waited long enough to count as idle

  ThreadIdentity* next;  // free-list link
};

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_INTERNAL_THREAD_IDENTITY_RECORD_H_
