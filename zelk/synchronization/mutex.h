// Mutex: the library's general lock, with exclusive (writer) and shared
// (reader) modes, conditional critical sections, timed waits, and a
// condition variable (CondVar) that cooperates with it.
//
//   zelk::Mutex mu;                       // constant-initialised, no dtor work
//   int count ZELK_GUARDED_BY(mu) = 0;
//
//   {
//     zelk::MutexLock lock(&mu);          // exclusive for the scope
//     ++count;
//   }
//   {
//     zelk::ReaderMutexLock lock(&mu);    // shared for the scope
//     Use(count);
//   }
//
//   // Block until a condition holds, without a condition variable:
//   mu.LockWhen(zelk::Condition(+[](int* c) { return *c > 10; }, &count));
//   ...
//   mu.Unlock();
//
//   // Or wait with a deadline:
//   zelk::MutexLock lock(&mu);
//   bool ready = mu.AwaitWithTimeout(zelk::Condition(&ready_flag),
//                                    zelk::Milliseconds(100));
//
// The standard lock adaptors work too: std::lock_guard<zelk::Mutex>,
// std::unique_lock<zelk::Mutex>, std::shared_lock<zelk::Mutex>.
//
// Not reentrant.  A Condition is evaluated by whichever thread releases the
// mutex, with the mutex held, so it may read state the mutex protects and
// must not lock the mutex itself.  Uncontended Lock and Unlock are one
// compare-and-swap each.

#ifndef ZELK_SYNCHRONIZATION_MUTEX_H_
#define ZELK_SYNCHRONIZATION_MUTEX_H_

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/synchronization/internal/kernel_timeout.h"
#include "zelk/synchronization/internal/thread_identity_record.h"
#include "zelk/synchronization/thread_annotations.h"
#include "zelk/time/duration.h"
#include "zelk/time/time.h"

ZELK_NAMESPACE_BEGIN

class Condition;
struct MuHowS;  // a lock-mode descriptor (kShared, kExclusive in mutex.cc)
struct SynchWaitParams;

namespace synchronization_internal {
// Bits of the Mutex word.
enum : intptr_t {
  kMuReader = 0x0001,  // readers hold the lock
  kMuDesig = 0x0002,   // a woken thread has not yet reacquired or re-blocked
  kMuWait = 0x0004,    // waiters queued; the high bits are the tail
  kMuWriter = 0x0008,  // a writer holds the lock
  kMuEvent = 0x0010,   // an event record exists: every operation goes slow
  kMuWrWait = 0x0020,  // a runnable writer waits; new readers queue
  kMuSpin = 0x0040,    // spin bit guarding the waiter queue
  kMuLow = 0x00ff,
  kMuHigh = ~kMuLow,
  kMuOne = 0x0100,  // one reader, in the high bits
};
}  // namespace synchronization_internal

// The deadlock-detection modes of a debug configuration.  This build has no
// deadlock detection; SetMutexDeadlockDetectionMode does nothing.
enum class OnDeadlockCycle {
  kIgnore,
  kReport,
  kAbort,
};

class ZELK_LOCKABLE Mutex {
 public:
  constexpr Mutex() : mu_(0) {}
  ~Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Exclusive (writer) mode.
  void lock() ZELK_EXCLUSIVE_LOCK_FUNCTION() ZELK_NO_THREAD_SAFETY_ANALYSIS {
    using namespace synchronization_internal;
    intptr_t v = mu_.load(std::memory_order_relaxed);
    if (ZELK_PREDICT_TRUE((v & (kMuWriter | kMuReader | kMuEvent)) == 0) &&
        ZELK_PREDICT_TRUE(mu_.compare_exchange_strong(v, v | kMuWriter, std::memory_order_acquire,
                                                      std::memory_order_relaxed))) {
      return;
    }
    LockSpinThenSlow();
  }

  void unlock() ZELK_UNLOCK_FUNCTION() ZELK_NO_THREAD_SAFETY_ANALYSIS {
    using namespace synchronization_internal;
    intptr_t v = mu_.load(std::memory_order_relaxed);
    // A writer with no one to wake: no waiters, or a designated waker who
    // will take care of them.
    if (ZELK_PREDICT_TRUE((v & (kMuEvent | kMuWriter)) == kMuWriter &&
                          (v & (kMuWait | kMuDesig)) != kMuWait) &&
        ZELK_PREDICT_TRUE(mu_.compare_exchange_strong(v, v & ~(kMuWrWait | kMuWriter),
                                                      std::memory_order_release,
                                                      std::memory_order_relaxed))) {
      return;
    }
    UnlockSlow(nullptr);
  }

  ZELK_MUST_USE_RESULT bool try_lock()
      ZELK_EXCLUSIVE_TRYLOCK_FUNCTION(true) ZELK_NO_THREAD_SAFETY_ANALYSIS {
    using namespace synchronization_internal;
    intptr_t v = mu_.load(std::memory_order_relaxed);
    if (ZELK_PREDICT_TRUE((v & (kMuWriter | kMuReader | kMuEvent)) == 0) &&
        ZELK_PREDICT_TRUE(mu_.compare_exchange_strong(v, v | kMuWriter, std::memory_order_acquire,
                                                      std::memory_order_relaxed))) {
      return true;
    }
    if (ZELK_PREDICT_FALSE((v & kMuEvent) != 0)) return TryLockSlow();
    return false;
  }

  // Shared (reader) mode.
  void lock_shared() ZELK_SHARED_LOCK_FUNCTION() ZELK_NO_THREAD_SAFETY_ANALYSIS {
    using namespace synchronization_internal;
    intptr_t v = mu_.load(std::memory_order_relaxed);
    while ((v & (kMuWriter | kMuWait | kMuEvent)) == 0) {
      if (mu_.compare_exchange_strong(v, (v | kMuReader) + kMuOne, std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
        return;
      }
    }
    ReaderLockSlow();
  }

  void unlock_shared() ZELK_UNLOCK_FUNCTION() ZELK_NO_THREAD_SAFETY_ANALYSIS {
    using namespace synchronization_internal;
    intptr_t v = mu_.load(std::memory_order_relaxed);
    while ((v & (kMuReader | kMuWait | kMuEvent)) == kMuReader) {
      // The last reader clears kMuReader as well.
      const intptr_t clear = (v & kMuHigh) == kMuOne ? (kMuReader | kMuOne) : kMuOne;
      if (mu_.compare_exchange_strong(v, v - clear, std::memory_order_release,
                                      std::memory_order_relaxed)) {
        return;
      }
    }
    UnlockSlow(nullptr);
  }

  ZELK_MUST_USE_RESULT bool try_lock_shared()
      ZELK_SHARED_TRYLOCK_FUNCTION(true) ZELK_NO_THREAD_SAFETY_ANALYSIS {
    using namespace synchronization_internal;
    intptr_t v = mu_.load(std::memory_order_relaxed);
    for (int attempts = 0; attempts < 5; ++attempts) {
      if ((v & (kMuWriter | kMuWait | kMuEvent)) != 0) break;
      if (mu_.compare_exchange_strong(v, (v | kMuReader) + kMuOne, std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
        return true;
      }
    }
    if (ZELK_PREDICT_FALSE((v & kMuEvent) != 0)) return ReaderTryLockSlow();
    return false;
  }

  // The capitalised spellings.
  void Lock() ZELK_EXCLUSIVE_LOCK_FUNCTION() { lock(); }
  void Unlock() ZELK_UNLOCK_FUNCTION() { unlock(); }
  ZELK_MUST_USE_RESULT bool TryLock() ZELK_EXCLUSIVE_TRYLOCK_FUNCTION(true) { return try_lock(); }
  void ReaderLock() ZELK_SHARED_LOCK_FUNCTION() { lock_shared(); }
  void ReaderUnlock() ZELK_UNLOCK_FUNCTION() { unlock_shared(); }
  ZELK_MUST_USE_RESULT bool ReaderTryLock() ZELK_SHARED_TRYLOCK_FUNCTION(true) {
    return try_lock_shared();
  }
  void WriterLock() ZELK_EXCLUSIVE_LOCK_FUNCTION() { lock(); }
  void WriterUnlock() ZELK_UNLOCK_FUNCTION() { unlock(); }
  ZELK_MUST_USE_RESULT bool WriterTryLock() ZELK_EXCLUSIVE_TRYLOCK_FUNCTION(true) {
    return try_lock();
  }

  // Fatal unless some thread holds the lock exclusively (resp. in either
  // mode).  The check is of the word, not of the calling thread.
  void AssertHeld() const ZELK_ASSERT_EXCLUSIVE_LOCK();
  void AssertReaderHeld() const ZELK_ASSERT_SHARED_LOCK();
  // Needs deadlock detection; does nothing in this build.
  void AssertNotHeld() const {}

  // Conditional critical sections.  With the lock held (either mode),
  // release it until cond is true, then hold it again in the same mode.
  // The timed forms return cond's value at return: false only after the
  // deadline passed with cond still false; the lock is held either way.
  void Await(const Condition& cond) ZELK_SHARED_LOCKS_REQUIRED(this) {
    AwaitCommon(cond, synchronization_internal::KernelTimeout::Never());
  }
  bool AwaitWithTimeout(const Condition& cond, Duration timeout) ZELK_SHARED_LOCKS_REQUIRED(this) {
    return AwaitCommon(cond, synchronization_internal::KernelTimeout(timeout));
  }
  bool AwaitWithDeadline(const Condition& cond, Time deadline) ZELK_SHARED_LOCKS_REQUIRED(this) {
    return AwaitCommon(cond, synchronization_internal::KernelTimeout(deadline));
  }

  // Acquire when cond is true.  The timed forms return cond's value and
  // always return holding the lock.
  void LockWhen(const Condition& cond) ZELK_EXCLUSIVE_LOCK_FUNCTION() {
    LockWhenCommon(cond, synchronization_internal::KernelTimeout::Never(), true);
  }
  void ReaderLockWhen(const Condition& cond) ZELK_SHARED_LOCK_FUNCTION() {
    LockWhenCommon(cond, synchronization_internal::KernelTimeout::Never(), false);
  }
  void WriterLockWhen(const Condition& cond) ZELK_EXCLUSIVE_LOCK_FUNCTION() { LockWhen(cond); }
  bool LockWhenWithTimeout(const Condition& cond, Duration timeout) ZELK_EXCLUSIVE_LOCK_FUNCTION() {
    return LockWhenCommon(cond, synchronization_internal::KernelTimeout(timeout), true);
  }
  bool ReaderLockWhenWithTimeout(const Condition& cond, Duration timeout)
      ZELK_SHARED_LOCK_FUNCTION() {
    return LockWhenCommon(cond, synchronization_internal::KernelTimeout(timeout), false);
  }
  bool WriterLockWhenWithTimeout(const Condition& cond, Duration timeout)
      ZELK_EXCLUSIVE_LOCK_FUNCTION() {
    return LockWhenWithTimeout(cond, timeout);
  }
  bool LockWhenWithDeadline(const Condition& cond, Time deadline) ZELK_EXCLUSIVE_LOCK_FUNCTION() {
    return LockWhenCommon(cond, synchronization_internal::KernelTimeout(deadline), true);
  }
  bool ReaderLockWhenWithDeadline(const Condition& cond, Time deadline)
      ZELK_SHARED_LOCK_FUNCTION() {
    return LockWhenCommon(cond, synchronization_internal::KernelTimeout(deadline), false);
  }
  bool WriterLockWhenWithDeadline(const Condition& cond, Time deadline)
      ZELK_EXCLUSIVE_LOCK_FUNCTION() {
    return LockWhenWithDeadline(cond, deadline);
  }

  // Debugging.  EnableDebugLog logs every operation on this mutex at INFO
  // (raw log) under name; EnableInvariantDebugging runs invariant(arg) after
  // every acquisition and before every release, when
  // EnableMutexInvariantDebugging(true) was called first.
  void EnableDebugLog(const char* name);
  void EnableInvariantDebugging(void (*invariant)(void*), void* arg);
  // Needs deadlock detection; does nothing in this build.
  void ForgetDeadlockInfo() {}

  // Lets a fatal signal handler use mutexes that the crashed thread may be
  // in the middle of: the calling thread proceeds past broken invariants.
  static void InternalAttemptToUseMutexInFatalSignalHandler();

 private:
  friend class CondVar;
  friend class MutexTestPeer;

  using MuHow = const MuHowS*;

  // Spin, then LockSlow(kExclusive).
  void LockSpinThenSlow();
  void ReaderLockSlow();
  bool TryLockSlow();
  bool ReaderTryLockSlow();
  // Tries the exclusive CAS while nobody reads, up to the spin count.
  bool TryAcquireWithSpinning();
  void LockSlow(MuHow how, const Condition* cond, int flags);
  bool LockSlowWithDeadline(MuHow how, const Condition* cond,
                            synchronization_internal::KernelTimeout t, int flags);
  void LockSlowLoop(SynchWaitParams* waitp, int flags);
  void UnlockSlow(SynchWaitParams* waitp);
  bool AwaitCommon(const Condition& cond, synchronization_internal::KernelTimeout t);
  bool LockWhenCommon(const Condition& cond, synchronization_internal::KernelTimeout t, bool write);
  // Puts waitp's thread on the queue after head (or on waitp's CondVar).
  base_internal::PerThreadSynch* Enqueue(base_internal::PerThreadSynch* head,
                                         SynchWaitParams* waitp, intptr_t mu, int flags);
  void Block(base_internal::PerThreadSynch* s);
  void TryRemove(base_internal::PerThreadSynch* s);
  base_internal::PerThreadSynch* Wakeup(base_internal::PerThreadSynch* w);
  // Reacquires in mode how after a CondVar wait.
  void Trans(MuHow how);
  // Wakes CondVar waiter w, or moves it to this mutex's queue.
  void Fer(base_internal::PerThreadSynch* w);

  static void IncrementSynchSem(Mutex* mu, base_internal::PerThreadSynch* w);
  static bool DecrementSynchSem(Mutex* mu, base_internal::PerThreadSynch* w,
                                synchronization_internal::KernelTimeout t);

  std::atomic<intptr_t> mu_;
};

// A predicate for LockWhen, Await and friends, held by value.  Made from
// a function and its argument, an object and one of its member functions,
// a pointer to a bool, or a pointer to a functor:
//
//   Condition(+[](Queue* q) { return !q->empty(); }, &queue)
//   Condition(&queue, &Queue::HasWork)      // bool Queue::HasWork() [const]
//   Condition(&done_flag)                   // const bool*
//   auto pred = [&] { return count > 3; };
//   Condition(&pred)                        // pred must outlive the wait
class Condition {
 public:
  Condition(bool (*func)(void*), void* arg);

  template <typename T>
  Condition(bool (*func)(T*), T* arg);

  // The same with T deduced from the function alone, so that arg may
  // convert (for example a non-const pointer for a const T*).
  template <typename T, typename = void>
  Condition(bool (*func)(T*), typename std::enable_if<true, T>::type* arg);

  template <typename T>
  Condition(T* object, bool (std::enable_if_t<true, T>::*method)());
  template <typename T>
  Condition(const T* object, bool (std::enable_if_t<true, T>::*method)() const);

  // True when *cond is true.  cond must outlive the wait.
  explicit Condition(const bool* cond);

  // A functor's const operator(), for example a lambda.
  template <typename T, typename = decltype(static_cast<bool (T::*)() const>(&T::operator()))>
  explicit Condition(const T* obj)
      : Condition(obj, static_cast<bool (T::*)() const>(&T::operator())) {}

  // Always true.
  static const Condition kTrue;

  bool Eval() const { return eval_ == nullptr || (*eval_)(this); }

  // True if a and b certainly evaluate the same (the same function, object
  // and argument); false may also mean "cannot tell".  Null counts as a
  // condition equal only to null.
  static bool GuaranteedEqual(const Condition* a, const Condition* b);

 private:
  using InternalFunctionType = bool (*)(void*);
  using InternalMethodType = bool (Condition::*)();
  // Enough room for any function or member-function pointer (16 bytes on
  // x86_64, 8 on 32-bit ARM).
  static constexpr size_t kCallbackSize = sizeof(InternalMethodType);

  constexpr Condition() = default;  // kTrue

  template <typename T>
  void StoreCallback(T callback) {
    static_assert(sizeof(callback) <= sizeof(callback_), "callback does not fit the Condition");
    std::memcpy(callback_, &callback, sizeof(callback));
  }
  template <typename T>
  void ReadCallback(T* callback) const {
    std::memcpy(callback, callback_, sizeof(*callback));
  }

  static bool CallVoidPtrFunction(const Condition* c);
  template <typename T>
  static bool CastAndCallFunction(const Condition* c);
  template <typename T, typename Method>
  static bool CastAndCallMethod(const Condition* c);
  static bool Dereference(void* arg);

  bool (*eval_)(const Condition*) = nullptr;
  void* arg_ = nullptr;
  alignas(void*) char callback_[kCallbackSize] = {};
};

template <typename T>
bool Condition::CastAndCallFunction(const Condition* c) {
  bool (*function)(T*) = nullptr;
  c->ReadCallback(&function);
  return (*function)(static_cast<T*>(c->arg_));
}

template <typename T, typename Method>
bool Condition::CastAndCallMethod(const Condition* c) {
  T* object = static_cast<T*>(c->arg_);
  Method method = nullptr;
  c->ReadCallback(&method);
  return (object->*method)();
}

template <typename T>
Condition::Condition(bool (*func)(T*), T* arg)
    : eval_(&CastAndCallFunction<T>), arg_(const_cast<void*>(static_cast<const void*>(arg))) {
  StoreCallback(func);
}

template <typename T, typename>
Condition::Condition(bool (*func)(T*), typename std::enable_if<true, T>::type* arg)
    : Condition(func, arg) {}

template <typename T>
Condition::Condition(T* object, bool (std::enable_if_t<true, T>::*method)())
    : eval_(&CastAndCallMethod<T, decltype(method)>), arg_(object) {
  StoreCallback(method);
}

template <typename T>
Condition::Condition(const T* object, bool (std::enable_if_t<true, T>::*method)() const)
    : eval_(&CastAndCallMethod<const T, decltype(method)>),
      arg_(reinterpret_cast<void*>(const_cast<T*>(object))) {
  StoreCallback(method);
}

// A condition variable for Mutex.  Its waiters sit on a list in the one word
// of the CondVar; Signal moves a waiter straight onto the mutex's queue when
// the mutex is held, so the woken thread does not wake only to block again.
//
//   zelk::MutexLock lock(&mu);
//   while (queue.empty()) cv.Wait(&mu);
//   ...
//   // elsewhere, with or without mu held:
//   cv.Signal();
class CondVar {
 public:
  constexpr CondVar() : cv_(0) {}
  ~CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  // mu must be held (either mode); it is released during the wait and held
  // again, in the same mode, on return.  Spurious wake-ups are possible.
  void Wait(Mutex* mu) ZELK_SHARED_LOCKS_REQUIRED(mu) {
    WaitCommon(mu, synchronization_internal::KernelTimeout::Never());
  }
  // True when the wait ended by timeout (and no Signal took this waiter).
  bool WaitWithTimeout(Mutex* mu, Duration timeout) ZELK_SHARED_LOCKS_REQUIRED(mu) {
    return WaitCommon(mu, synchronization_internal::KernelTimeout(timeout));
  }
  bool WaitWithDeadline(Mutex* mu, Time deadline) ZELK_SHARED_LOCKS_REQUIRED(mu) {
    return WaitCommon(mu, synchronization_internal::KernelTimeout(deadline));
  }

  // Wake one waiter, or all.  The mutex need not be held.
  void Signal();
  void SignalAll();

  // Logs the operations on this condition variable under name.
  void EnableDebugLog(const char* name);

 private:
  bool WaitCommon(Mutex* mutex, synchronization_internal::KernelTimeout t);
  // Unlinks s from the waiter list; false if a signaller took it first.
  bool Remove(base_internal::PerThreadSynch* s);

  std::atomic<intptr_t> cv_;
};

// Holds mu exclusively for the scope.  With a condition, acquires it only
// when the condition is true (LockWhen).
class ZELK_SCOPED_LOCKABLE MutexLock {
 public:
  explicit MutexLock(Mutex* mu) ZELK_EXCLUSIVE_LOCK_FUNCTION(mu) : mu_(mu) { mu_->Lock(); }
  explicit MutexLock(Mutex& mu) ZELK_EXCLUSIVE_LOCK_FUNCTION(mu) : MutexLock(&mu) {}
  MutexLock(Mutex* mu, const Condition& cond) ZELK_EXCLUSIVE_LOCK_FUNCTION(mu) : mu_(mu) {
    mu_->LockWhen(cond);
  }
  MutexLock(Mutex& mu, const Condition& cond) ZELK_EXCLUSIVE_LOCK_FUNCTION(mu)
      : MutexLock(&mu, cond) {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  ~MutexLock() ZELK_UNLOCK_FUNCTION() { mu_->Unlock(); }

 private:
  Mutex* const mu_;
};

// Holds mu shared for the scope.
class ZELK_SCOPED_LOCKABLE ReaderMutexLock {
 public:
  explicit ReaderMutexLock(Mutex* mu) ZELK_SHARED_LOCK_FUNCTION(mu) : mu_(mu) { mu_->ReaderLock(); }
  explicit ReaderMutexLock(Mutex& mu) ZELK_SHARED_LOCK_FUNCTION(mu) : ReaderMutexLock(&mu) {}
  ReaderMutexLock(Mutex* mu, const Condition& cond) ZELK_SHARED_LOCK_FUNCTION(mu) : mu_(mu) {
    mu_->ReaderLockWhen(cond);
  }
  ReaderMutexLock(Mutex& mu, const Condition& cond) ZELK_SHARED_LOCK_FUNCTION(mu)
      : ReaderMutexLock(&mu, cond) {}
  ReaderMutexLock(const ReaderMutexLock&) = delete;
  ReaderMutexLock& operator=(const ReaderMutexLock&) = delete;
  ~ReaderMutexLock() ZELK_UNLOCK_FUNCTION() { mu_->ReaderUnlock(); }

 private:
  Mutex* const mu_;
};

// Holds mu exclusively for the scope (the same as MutexLock, named to pair
// with ReaderMutexLock).
class ZELK_SCOPED_LOCKABLE WriterMutexLock {
 public:
  explicit WriterMutexLock(Mutex* mu) ZELK_EXCLUSIVE_LOCK_FUNCTION(mu) : mu_(mu) {
    mu_->WriterLock();
  }
  explicit WriterMutexLock(Mutex& mu) ZELK_EXCLUSIVE_LOCK_FUNCTION(mu) : WriterMutexLock(&mu) {}
  WriterMutexLock(Mutex* mu, const Condition& cond) ZELK_EXCLUSIVE_LOCK_FUNCTION(mu) : mu_(mu) {
    mu_->WriterLockWhen(cond);
  }
  WriterMutexLock(Mutex& mu, const Condition& cond) ZELK_EXCLUSIVE_LOCK_FUNCTION(mu)
      : WriterMutexLock(&mu, cond) {}
  WriterMutexLock(const WriterMutexLock&) = delete;
  WriterMutexLock& operator=(const WriterMutexLock&) = delete;
  ~WriterMutexLock() ZELK_UNLOCK_FUNCTION() { mu_->WriterUnlock(); }

 private:
  Mutex* const mu_;
};

// Locks mu for the scope if mu is not null.
class ZELK_SCOPED_LOCKABLE MutexLockMaybe {
 public:
  explicit MutexLockMaybe(Mutex* mu) ZELK_EXCLUSIVE_LOCK_FUNCTION(mu) : mu_(mu) {
    if (mu_ != nullptr) mu_->Lock();
  }
  MutexLockMaybe(Mutex* mu, const Condition& cond) ZELK_EXCLUSIVE_LOCK_FUNCTION(mu) : mu_(mu) {
    if (mu_ != nullptr) mu_->LockWhen(cond);
  }
  MutexLockMaybe(const MutexLockMaybe&) = delete;
  MutexLockMaybe& operator=(const MutexLockMaybe&) = delete;
  ~MutexLockMaybe() ZELK_UNLOCK_FUNCTION() {
    if (mu_ != nullptr) mu_->Unlock();
  }

 private:
  Mutex* const mu_;
};

// Like MutexLock, but Release() may unlock early, once.
class ZELK_SCOPED_LOCKABLE ReleasableMutexLock {
 public:
  explicit ReleasableMutexLock(Mutex* mu) ZELK_EXCLUSIVE_LOCK_FUNCTION(mu) : mu_(mu) {
    mu_->Lock();
  }
  explicit ReleasableMutexLock(Mutex& mu) ZELK_EXCLUSIVE_LOCK_FUNCTION(mu)
      : ReleasableMutexLock(&mu) {}
  ReleasableMutexLock(Mutex* mu, const Condition& cond) ZELK_EXCLUSIVE_LOCK_FUNCTION(mu) : mu_(mu) {
    mu_->LockWhen(cond);
  }
  ReleasableMutexLock(Mutex& mu, const Condition& cond) ZELK_EXCLUSIVE_LOCK_FUNCTION(mu)
      : ReleasableMutexLock(&mu, cond) {}
  ReleasableMutexLock(const ReleasableMutexLock&) = delete;
  ReleasableMutexLock& operator=(const ReleasableMutexLock&) = delete;
  ~ReleasableMutexLock() ZELK_UNLOCK_FUNCTION() {
    if (mu_ != nullptr) mu_->Unlock();
  }

  // Unlocks now; fatal if called twice.
  void Release() ZELK_UNLOCK_FUNCTION();

 private:
  Mutex* mu_;
};

// Turns the checking of EnableInvariantDebugging invariants on or off for
// the whole process (off at start).  Call it before enabling invariants.
void EnableMutexInvariantDebugging(bool enabled);

// Needs deadlock detection; does nothing in this build.
void SetMutexDeadlockDetectionMode(OnDeadlockCycle mode);

// Hooks, each registered once per process (the first registration wins).
//
// The contention profiler receives the cycles that the threads woken by one
// unlock had waited.
void RegisterMutexProfiler(void (*fn)(int64_t wait_cycles));
// The mutex tracer receives ("slow release", the mutex, the cycles waited).
void RegisterMutexTracer(void (*fn)(const char* msg, const void* obj, int64_t wait_cycles));
// The CondVar tracer receives "Wait", "Unwait", "Signal wakeup" and
// "SignalAll wakeup" with the condition variable.
void RegisterCondVarTracer(void (*fn)(const char* msg, const void* cv));

namespace synchronization_internal {

// Back-off for the spin loops of the lock code.  mode is kAggressive (the
// unlock path) or kGentle.  Returns the next value of the loop counter c:
// c + 1 while spinning, after one yield at the limit, then 0 after a short
// sleep.
enum { kMutexDelayAggressive = 0, kMutexDelayGentle = 1 };
int MutexDelay(int32_t c, int mode);

// For tests: sets up the spin and sleep settings as on a machine with
// num_cpus processors (num_cpus <= 0 restores the real count).
void SetMutexCpuCountForTesting(int num_cpus);
// For tests: the exclusive lock's spin count (0 until the first slow lock,
// -1 on a single processor).
int MutexSpinLoopIterationsForTesting();

}  // namespace synchronization_internal

ZELK_NAMESPACE_END

// The yield of the lock code's back-off; a program may replace it.
extern "C" void ZELK_INTERNAL_C_SYMBOL(ZelkInternalMutexYield)();

#endif  // ZELK_SYNCHRONIZATION_MUTEX_H_
