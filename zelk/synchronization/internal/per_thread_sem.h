// PerThreadSem: the semaphore every thread parks on when a Mutex, CondVar or
// one-shot primitive makes it wait.  The operations forward to C hooks that
// a program may replace (weak symbols), for example to run under a
// user-level scheduler.
//
//   PerThreadSem::Post(other);                     // wake another thread
//   bool woken = PerThreadSem::Wait(KernelTimeout(zelk::Milliseconds(5)));
//
// A thread pool can count how many of its threads are blocked:
//
//   std::atomic<int> blocked{0};
//   PerThreadSem::SetThreadBlockedCounter(&blocked);   // in each pool thread
//
// and let an external ticker call Tick() about once a second, after which a
// thread waiting more than 60 ticks marks itself idle.

#ifndef ZELK_SYNCHRONIZATION_INTERNAL_PER_THREAD_SEM_H_
#define ZELK_SYNCHRONIZATION_INTERNAL_PER_THREAD_SEM_H_

#include <atomic>

#include "zelk/base/config.h"
#include "zelk/synchronization/internal/create_thread_identity.h"
#include "zelk/synchronization/internal/kernel_timeout.h"
#include "zelk/synchronization/internal/thread_identity_record.h"

extern "C" {
void ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemInit)(
    zelk::base_internal::ThreadIdentity* identity);
void ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemPost)(
    zelk::base_internal::ThreadIdentity* identity);
void ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemPoke)(
    zelk::base_internal::ThreadIdentity* identity);
bool ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemWait)(
    zelk::synchronization_internal::KernelTimeout t);
}

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

class PerThreadSem {
 public:
  PerThreadSem() = delete;

  // The blocked-thread counter of the calling thread (creating its identity
  // if needed); it is incremented while the thread waits.
  static void SetThreadBlockedCounter(std::atomic<int>* counter);
  static std::atomic<int>* GetThreadBlockedCounter();

  // Advances identity's ticker; pokes it once it has waited long enough to
  // become idle, so that it can mark itself so.
  static void Tick(base_internal::ThreadIdentity* identity);

  static void Init(base_internal::ThreadIdentity* identity) {
    ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemInit)(identity);
  }
  static void Post(base_internal::ThreadIdentity* identity) {
    ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemPost)(identity);
  }
  // Waits for a post to the calling thread; false when t expired first.
  static bool Wait(KernelTimeout t) {
    return ZELK_INTERNAL_C_SYMBOL(ZelkInternalPerThreadSemWait)(t);
  }
};

}  // namespace synchronization_internal
ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_INTERNAL_PER_THREAD_SEM_H_
