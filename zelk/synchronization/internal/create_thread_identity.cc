// Thread identities: allocation, reset, and the free list.
//
//   freelist_head -> [id] -> [id] -> ... -> null      (guarded by freelist_lock)
//
// An identity's memory comes from LowLevelAlloc with 255 bytes of slack, is
// rounded up to 256, and is never returned: a waker may still post an
// identity whose thread has just left its wait, and that post must land in
// valid memory (at worst a later owner sees one spurious wake-up, which every
// wait loop tolerates).

#include "zelk/synchronization/internal/create_thread_identity.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "zelk/base/internal/low_level_alloc.h"
#include "zelk/base/internal/spinlock.h"
#include "zelk/base/internal/thread_identity.h"
#include "zelk/synchronization/internal/per_thread_sem.h"

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {
namespace {

using base_internal::PerThreadSynch;
using base_internal::ThreadIdentity;

ZELK_CONST_INIT base_internal::SpinLock freelist_lock(base_internal::kScheduleKernelOnly);
ThreadIdentity* freelist_head = nullptr;

void ReclaimThreadIdentity(void* v) {
  ThreadIdentity* identity = static_cast<ThreadIdentity*>(v);
  if (identity->per_thread_synch.all_locks != nullptr) {
    base_internal::LowLevelAlloc::Free(identity->per_thread_synch.all_locks);
    identity->per_thread_synch.all_locks = nullptr;
  }
  base_internal::ClearCurrentThreadIdentity();
  base_internal::SpinLockHolder hold(&freelist_lock);
  identity->next = freelist_head;
  freelist_head = identity;
}

uintptr_t RoundUp(uintptr_t addr, uintptr_t align) { return (addr + align - 1) & ~(align - 1); }

void ResetThreadIdentityBetweenReuse(ThreadIdentity* identity) {
  PerThreadSynch* pts = &identity->per_thread_synch;
  pts->next = nullptr;
  pts->skip = nullptr;
  pts->may_skip = false;
  pts->waitp = nullptr;
  pts->suppress_fatal_errors = false;
  pts->readers = 0;
  pts->priority = 0;
  pts->next_priority_read_cycles = 0;
  pts->state.store(PerThreadSynch::kAvailable, std::memory_order_relaxed);
  pts->maybe_unlocking = false;
  pts->wake = false;
  pts->cond_waiter = false;
  pts->all_locks = nullptr;
  identity->blocked_count_ptr = nullptr;
  identity->ticker.store(0, std::memory_order_relaxed);
  identity->wait_start.store(0, std::memory_order_relaxed);
  identity->is_idle.store(false, std::memory_order_relaxed);
  identity->next = nullptr;
}

ThreadIdentity* NewThreadIdentity() {
  ThreadIdentity* identity = nullptr;
  {
    base_internal::SpinLockHolder hold(&freelist_lock);
    if (freelist_head != nullptr) {
      identity = freelist_head;
      freelist_head = freelist_head->next;
    }
  }
  if (identity == nullptr) {
    void* allocation = base_internal::LowLevelAlloc::Alloc(sizeof(ThreadIdentity) +
                                                           PerThreadSynch::kAlignment - 1);
    const uintptr_t aligned =
        RoundUp(reinterpret_cast<uintptr_t>(allocation), PerThreadSynch::kAlignment);
    // The atomics and the waiter are constructed in place; the waiter only
    // once, so that a post pending at reuse survives.
    identity = new (reinterpret_cast<void*>(aligned)) ThreadIdentity();
    OneTimeInitThreadIdentity(identity);
  }
  ResetThreadIdentityBetweenReuse(identity);
  return identity;
}

}  // namespace

void OneTimeInitThreadIdentity(ThreadIdentity* identity) {
  PerThreadSem::Init(identity);
  identity->ticker.store(0, std::memory_order_relaxed);
  identity->wait_start.store(0, std::memory_order_relaxed);
  identity->is_idle.store(false, std::memory_order_relaxed);
}

ThreadIdentity* CreateThreadIdentity() {
  ThreadIdentity* identity = NewThreadIdentity();
  base_internal::SetCurrentThreadIdentity(identity, ReclaimThreadIdentity);
  return identity;
}

}  // namespace synchronization_internal
ZELK_NAMESPACE_END
