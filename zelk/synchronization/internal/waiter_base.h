// WaiterBase: what every waiter shares.  A waiter is the object a thread
// parks on; it lives in its ThreadIdentity's waiter_state and counts posts
// that were not yet consumed.
//
//   class MyWaiter : public WaiterBase {
//    public:
//     bool Wait(KernelTimeout t);  // true if posted, false on timeout
//     void Post();                 // wake the owner (or let its next Wait pass)
//     void Poke();                 // wake the owner so it re-checks idleness
//   };
//
// Only the owning thread waits; any thread may post or poke.

#ifndef ZELK_SYNCHRONIZATION_INTERNAL_WAITER_BASE_H_
#define ZELK_SYNCHRONIZATION_INTERNAL_WAITER_BASE_H_

#include "zelk/base/config.h"
#include "zelk/synchronization/internal/kernel_timeout.h"
#include "zelk/synchronization/internal/thread_identity_record.h"

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

class WaiterBase {
 public:
  WaiterBase() = default;
  WaiterBase(const WaiterBase&) = delete;
  WaiterBase& operator=(const WaiterBase&) = delete;

  // Ticks of waiting after which a thread counts as idle.
  static constexpr int kIdlePeriods = 60;

 protected:
  // Marks the calling thread idle once it has waited kIdlePeriods ticks.
  static void MaybeBecomeIdle();

  template <typename T>
  static T* GetWaiterImpl(base_internal::ThreadIdentity* identity) {
    static_assert(sizeof(T) <= sizeof(identity->waiter_state),
                  "the waiter does not fit its ThreadIdentity storage");
    static_assert(alignof(T) <= alignof(decltype(identity->waiter_state)),
                  "the waiter is more aligned than its storage");
    return reinterpret_cast<T*>(&identity->waiter_state);
  }
};

}  // namespace synchronization_internal
ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_INTERNAL_WAITER_BASE_H_
