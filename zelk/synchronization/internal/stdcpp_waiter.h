// StdcppWaiter: a waiter on the standard mutex and condition variable, for
// configurations with neither the futex nor POSIX.  Same contract as
// FutexWaiter.

#ifndef ZELK_SYNCHRONIZATION_INTERNAL_STDCPP_WAITER_H_
#define ZELK_SYNCHRONIZATION_INTERNAL_STDCPP_WAITER_H_

#include <condition_variable>
#include <mutex>

#include "zelk/base/config.h"
#include "zelk/synchronization/internal/kernel_timeout.h"
#include "zelk/synchronization/internal/waiter_base.h"

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

class StdcppWaiter : public WaiterBase {
 public:
  StdcppWaiter() = default;

  bool Wait(KernelTimeout t);
  void Post();
  void Poke();

  static StdcppWaiter* GetWaiter(base_internal::ThreadIdentity* identity) {
    return GetWaiterImpl<StdcppWaiter>(identity);
  }

  static constexpr char kName[] = "StdcppWaiter";

 private:
  void InternalCondVarPoke();  // mu_ held

  std::mutex mu_;
  std::condition_variable cv_;
  int waiter_count_ = 0;
  int wakeup_count_ = 0;  // unconsumed posts
};

}  // namespace synchronization_internal
ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_INTERNAL_STDCPP_WAITER_H_
