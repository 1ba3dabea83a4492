// AtomicHook: the holder of every replaceable function pointer in zelk.
//
//   ZELK_CONST_INIT static AtomicHook<void (*)(int)> hook(DefaultFn);
//   hook.Store(MyFn);   // first registration wins; later ones change nothing
//   hook(42);           // calls the current function
//
// Loading is a single acquire load, so hooks may be called from signal
// handlers.  A hook in static storage is constant-initialised.

#ifndef ZELK_BASE_INTERNAL_ATOMIC_HOOK_H_
#define ZELK_BASE_INTERNAL_ATOMIC_HOOK_H_

#include <atomic>
#include <utility>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

template <typename T>
class AtomicHook;

template <typename ReturnType, typename... Args>
class AtomicHook<ReturnType (*)(Args...)> {
 public:
  using FnPtr = ReturnType (*)(Args...);

  // The do-nothing default of hooks that have no useful default.
  static ReturnType DummyFunction(Args...) { return ReturnType(); }

  constexpr AtomicHook() : AtomicHook(DummyFunction) {}
  constexpr explicit AtomicHook(FnPtr default_fn) : hook_(default_fn), default_fn_(default_fn) {}

  AtomicHook(const AtomicHook&) = delete;
  AtomicHook& operator=(const AtomicHook&) = delete;

  // Installs fn if no function was installed before.  A second registration,
  // or a null fn, changes nothing.
  void Store(FnPtr fn) {
    if (fn == nullptr) return;
    FnPtr expected = default_fn_;
    hook_.compare_exchange_strong(expected, fn, std::memory_order_acq_rel,
                                  std::memory_order_acquire);
  }

  FnPtr Load() const { return hook_.load(std::memory_order_acquire); }

  template <typename... CallArgs>
  ReturnType operator()(CallArgs&&... args) const {
    return Load()(std::forward<CallArgs>(args)...);
  }

 private:
  std::atomic<FnPtr> hook_;
  const FnPtr default_fn_;
};

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_ATOMIC_HOOK_H_
