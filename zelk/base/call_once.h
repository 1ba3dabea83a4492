// One-time initialisation, usable where std::call_once cannot be: before
// main, inside the allocator, and from code that must not depend on the C++
// runtime's locks.
//
//   ZELK_CONST_INIT static zelk::once_flag once;
//   zelk::call_once(once, [] { table = BuildTable(); });
//
// Callers that arrive while the function runs sleep on the flag's word until
// it has finished.  If the function throws, the flag returns to its initial
// state, sleepers are woken, and the next caller runs the function again.

#ifndef ZELK_BASE_CALL_ONCE_H_
#define ZELK_BASE_CALL_ONCE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/base/internal/scheduling_mode.h"
#include "zelk/base/internal/spinlock_wait.h"

ZELK_NAMESPACE_BEGIN

class once_flag;

namespace base_internal {

// The states of a once-control word.
enum : uint32_t {
  kOnceInit = 0,
  kOnceRunning = 0x65C2937B,  // running, nobody sleeps
  kOnceWaiter = 0x05A308D2,   // running, someone sleeps on the word
  kOnceDone = 221,
};

std::atomic<uint32_t>* ControlWord(once_flag* flag);

// Moves the word to its final state (kOnceDone on success, kOnceInit if the
// function left by an exception) and wakes the sleepers.
class OnceCompletion {
 public:
  explicit OnceCompletion(std::atomic<uint32_t>* control) : control_(control) {}
  OnceCompletion(const OnceCompletion&) = delete;
  OnceCompletion& operator=(const OnceCompletion&) = delete;
  ~OnceCompletion() { Release(done_ ? kOnceDone : kOnceInit); }
  void MarkDone() { done_ = true; }

 private:
  void Release(uint32_t state) {
    if (control_->exchange(state, std::memory_order_release) == kOnceWaiter) {
      SpinLockWake(control_, true);
    }
  }

  std::atomic<uint32_t>* control_;
  bool done_ = false;
};

template <typename Callable, typename... Args>
void CallOnceImpl(std::atomic<uint32_t>* control, SchedulingMode mode, Callable&& fn,
                  Args&&... args) {
  static constexpr SpinLockWaitTransition kTransitions[] = {{kOnceInit, kOnceRunning, true},
                                                            {kOnceRunning, kOnceWaiter, false},
                                                            {kOnceDone, kOnceDone, true}};
  uint32_t expected = kOnceInit;
  // Acquire: after a throw, the word went back to kOnceInit with release, and
  // the retrying function must see what the failed attempt wrote.
  if (control->compare_exchange_strong(expected, kOnceRunning, std::memory_order_acquire) ||
      SpinLockWait(control, 3, kTransitions, mode) == kOnceInit) {
    OnceCompletion completion(control);
    std::invoke(std::forward<Callable>(fn), std::forward<Args>(args)...);
    completion.MarkDone();
  }
}

// The one-time call of code that runs under the allocator or spin locks.
template <typename Callable, typename... Args>
void LowLevelCallOnce(once_flag* flag, Callable&& fn, Args&&... args);

}  // namespace base_internal

class once_flag {
 public:
  constexpr once_flag() : control_(base_internal::kOnceInit) {}
  once_flag(const once_flag&) = delete;
  once_flag& operator=(const once_flag&) = delete;

 private:
  friend std::atomic<uint32_t>* base_internal::ControlWord(once_flag* flag);
  std::atomic<uint32_t> control_;
};

namespace base_internal {

inline std::atomic<uint32_t>* ControlWord(once_flag* flag) { return &flag->control_; }

template <typename Callable, typename... Args>
void LowLevelCallOnce(once_flag* flag, Callable&& fn, Args&&... args) {
  std::atomic<uint32_t>* control = ControlWord(flag);
  if (control->load(std::memory_order_acquire) != kOnceDone) {
    CallOnceImpl(control, kScheduleKernelOnly, std::forward<Callable>(fn),
                 std::forward<Args>(args)...);
  }
}

}  // namespace base_internal

// Calls fn(args...) exactly once per flag, however many threads call it; every
// caller returns only after that call has finished.
template <typename Callable, typename... Args>
void call_once(once_flag& flag, Callable&& fn, Args&&... args) {
  std::atomic<uint32_t>* control = base_internal::ControlWord(&flag);
  if (control->load(std::memory_order_acquire) != base_internal::kOnceDone) {
    base_internal::CallOnceImpl(control, base_internal::kScheduleCooperativeAndKernel,
                                std::forward<Callable>(fn), std::forward<Args>(args)...);
  }
}

ZELK_NAMESPACE_END

#endif  // ZELK_BASE_CALL_ONCE_H_
