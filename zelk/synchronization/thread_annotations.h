// Clang thread-safety annotations.  With clang and -Wthread-safety the
// compiler checks that guarded data is touched only with its lock held; other
// compilers see nothing.
//
//   class Account {
//    public:
//     void Deposit(int n) ZELK_LOCKS_EXCLUDED(mu_) {
//       zelk::MutexLock lock(&mu_);
//       balance_ += n;
//     }
//    private:
//     zelk::Mutex mu_;
//     int balance_ ZELK_GUARDED_BY(mu_) = 0;
//   };

#ifndef ZELK_SYNCHRONIZATION_THREAD_ANNOTATIONS_H_
#define ZELK_SYNCHRONIZATION_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define ZELK_INTERNAL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZELK_INTERNAL_THREAD_ANNOTATION(x)
#endif

// Data members: which lock protects the member (or what it points to).
#define ZELK_GUARDED_BY(x) ZELK_INTERNAL_THREAD_ANNOTATION(guarded_by(x))
#define ZELK_PT_GUARDED_BY(x) ZELK_INTERNAL_THREAD_ANNOTATION(pt_guarded_by(x))

// Lock ordering between lock members.
#define ZELK_ACQUIRED_AFTER(...) ZELK_INTERNAL_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define ZELK_ACQUIRED_BEFORE(...) ZELK_INTERNAL_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))

// Functions: locks the caller must hold (exclusively or shared), or must not.
#define ZELK_EXCLUSIVE_LOCKS_REQUIRED(...) \
  ZELK_INTERNAL_THREAD_ANNOTATION(exclusive_locks_required(__VA_ARGS__))
#define ZELK_SHARED_LOCKS_REQUIRED(...) \
  ZELK_INTERNAL_THREAD_ANNOTATION(shared_locks_required(__VA_ARGS__))
#define ZELK_LOCKS_EXCLUDED(...) ZELK_INTERNAL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ZELK_LOCK_RETURNED(x) ZELK_INTERNAL_THREAD_ANNOTATION(lock_returned(x))

// Types: a lock, and a scoped holder of one.
#define ZELK_LOCKABLE ZELK_INTERNAL_THREAD_ANNOTATION(lockable)
#define ZELK_SCOPED_LOCKABLE ZELK_INTERNAL_THREAD_ANNOTATION(scoped_lockable)

// Functions that acquire, release or try to acquire a lock.
#define ZELK_EXCLUSIVE_LOCK_FUNCTION(...) \
  ZELK_INTERNAL_THREAD_ANNOTATION(exclusive_lock_function(__VA_ARGS__))
#define ZELK_SHARED_LOCK_FUNCTION(...) \
  ZELK_INTERNAL_THREAD_ANNOTATION(shared_lock_function(__VA_ARGS__))
#define ZELK_UNLOCK_FUNCTION(...) ZELK_INTERNAL_THREAD_ANNOTATION(unlock_function(__VA_ARGS__))
#define ZELK_EXCLUSIVE_TRYLOCK_FUNCTION(...) \
  ZELK_INTERNAL_THREAD_ANNOTATION(exclusive_trylock_function(__VA_ARGS__))
#define ZELK_SHARED_TRYLOCK_FUNCTION(...) \
  ZELK_INTERNAL_THREAD_ANNOTATION(shared_trylock_function(__VA_ARGS__))

// Functions that check (at run time) that a lock is held.
#define ZELK_ASSERT_EXCLUSIVE_LOCK(...) \
  ZELK_INTERNAL_THREAD_ANNOTATION(assert_exclusive_lock(__VA_ARGS__))
#define ZELK_ASSERT_SHARED_LOCK(...) \
  ZELK_INTERNAL_THREAD_ANNOTATION(assert_shared_lock(__VA_ARGS__))

// Turns the analysis off for one function.
#define ZELK_NO_THREAD_SAFETY_ANALYSIS ZELK_INTERNAL_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif  // ZELK_SYNCHRONIZATION_THREAD_ANNOTATIONS_H_
