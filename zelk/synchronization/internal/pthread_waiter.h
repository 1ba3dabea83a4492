// PthreadWaiter: a waiter on a POSIX mutex and condition variable, for
// configurations without the futex.  Same contract as FutexWaiter.

#ifndef ZELK_SYNCHRONIZATION_INTERNAL_PTHREAD_WAITER_H_
#define ZELK_SYNCHRONIZATION_INTERNAL_PTHREAD_WAITER_H_

#include <pthread.h>

#include "zelk/base/config.h"
#include "zelk/synchronization/internal/kernel_timeout.h"
#include "zelk/synchronization/internal/waiter_base.h"

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

class PthreadWaiter : public WaiterBase {
 public:
  PthreadWaiter();

  bool Wait(KernelTimeout t);
  void Post();
  void Poke();

  static PthreadWaiter* GetWaiter(base_internal::ThreadIdentity* identity) {
    return GetWaiterImpl<PthreadWaiter>(identity);
  }

  static constexpr char kName[] = "PthreadWaiter";

 private:
  // Waits on cv_ with mu_ held; 0 when woken, ETIMEDOUT at the deadline.
  int TimedWait(KernelTimeout t);
  // Signals cv_ if anyone waits; mu_ held.
  void InternalCondVarPoke();

  pthread_mutex_t mu_;
  pthread_cond_t cv_;
  int waiter_count_;
  int wakeup_count_;  // unconsumed posts
};

}  // namespace synchronization_internal
ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_INTERNAL_PTHREAD_WAITER_H_
