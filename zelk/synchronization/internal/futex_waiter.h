// FutexWaiter: the default waiter.  One 32-bit word counts posts not yet
// consumed; the owner sleeps on it with the futex system call while it is 0.
//
//   Post():  futex_ += 1 (release); wake the sleeper if it was 0
//   Wait():  consume one post (acquire) or sleep until one arrives
//
// A Post that finds a positive count, and a Wait that finds a pending post,
// make no system call.

#ifndef ZELK_SYNCHRONIZATION_INTERNAL_FUTEX_WAITER_H_
#define ZELK_SYNCHRONIZATION_INTERNAL_FUTEX_WAITER_H_

#include <atomic>
#include <cstdint>

#include "zelk/base/config.h"
#include "zelk/synchronization/internal/kernel_timeout.h"
#include "zelk/synchronization/internal/waiter_base.h"

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

class FutexWaiter : public WaiterBase {
 public:
  FutexWaiter() : futex_(0) {}

  // True when a post was consumed, false when t expired first.
  bool Wait(KernelTimeout t);
  void Post();
  void Poke();

  static FutexWaiter* GetWaiter(base_internal::ThreadIdentity* identity) {
    return GetWaiterImpl<FutexWaiter>(identity);
  }

  static constexpr char kName[] = "FutexWaiter";

 private:
  // Sleeps while futex_ is 0 or until t; 0, -EINTR, -EWOULDBLOCK or
  // -ETIMEDOUT (or another -errno).
  int WaitUntil(KernelTimeout t);

  std::atomic<int32_t> futex_;
};

}  // namespace synchronization_internal
ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_INTERNAL_FUTEX_WAITER_H_
