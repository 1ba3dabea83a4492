// SemWaiter: a waiter on a POSIX unnamed semaphore plus a count of posts, for
// configurations without the futex.  Same contract as FutexWaiter.

#ifndef ZELK_SYNCHRONIZATION_INTERNAL_SEM_WAITER_H_
#define ZELK_SYNCHRONIZATION_INTERNAL_SEM_WAITER_H_

#include <semaphore.h>

#include <atomic>

#include "zelk/base/config.h"
#include "zelk/synchronization/internal/kernel_timeout.h"
#include "zelk/synchronization/internal/waiter_base.h"

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

class SemWaiter : public WaiterBase {
 public:
  SemWaiter();

  bool Wait(KernelTimeout t);
  void Post();
  void Poke();

  static SemWaiter* GetWaiter(base_internal::ThreadIdentity* identity) {
    return GetWaiterImpl<SemWaiter>(identity);
  }

  static constexpr char kName[] = "SemWaiter";

 private:
  // 0 when the semaphore was taken, else the errno of the wait.
  int TimedWait(KernelTimeout t);

  sem_t sem_;
  std::atomic<int> wakeups_;  // unconsumed posts
};

}  // namespace synchronization_internal
ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_INTERNAL_SEM_WAITER_H_
