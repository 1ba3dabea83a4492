// Mutex and CondVar.
//
// The whole state of a Mutex is one word:
//
//   bits 8..      | 0x40 | 0x20   | 0x10  | 0x08   | 0x04 | 0x02  | 0x01
//   --------------+------+--------+-------+--------+------+-------+-------
//   readers*0x100 | Spin | WrWait | Event | Writer | Wait | Desig | Reader
//     or, with Wait set, the address of the tail PerThreadSynch
//
// Waiters form a circular singly linked list of PerThreadSynch records; the
// word points at the tail and the head is tail->next.  With waiters queued,
// the reader count moves into the tail's `readers` field.  Only the holder
// of the spin bit changes the list, except that an unlocker that still
// holds the lock may walk it from a remembered position to the tail without
// the spin bit while others only append (they see the tail's
// maybe_unlocking).  Waiters leave the list only when someone holds both the
// spin bit and the lock (an unlocker, or TryRemove, which takes Writer and
// Spin together).
//
// Invariants: WrWait implies Wait; Reader and Writer are never both set.
// Desig marks a woken thread that has not yet run; while it is set an
// unlocker need not wake anybody, which keeps one woken thread competing.
// A run of queued waiters that wait for the same thing is linked by `skip`
// pointers, so a scan passes it in one step.
//
// A CondVar is one word too: bit 0 spin, bit 1 event, the rest the address
// of the last waiter of its own circular list.  Signal moves a waiter onto
// the mutex queue when the mutex is held (Fer), so it wakes holding a turn
// rather than only to block again.

#include "zelk/synchronization/mutex.h"

#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "zelk/base/attributes.h"
#include "zelk/base/call_once.h"
#include "zelk/base/internal/atomic_hook.h"
#include "zelk/base/internal/cycleclock.h"
#include "zelk/base/internal/low_level_alloc.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/internal/spinlock.h"
#include "zelk/base/internal/sysinfo.h"
#include "zelk/base/internal/thread_identity.h"
#include "zelk/debugging/stacktrace.h"
#include "zelk/synchronization/internal/create_thread_identity.h"
#include "zelk/synchronization/internal/hide_ptr.h"
#include "zelk/synchronization/internal/per_thread_sem.h"
#include "zelk/time/clock.h"

extern "C" ZELK_ATTRIBUTE_WEAK void ZELK_INTERNAL_C_SYMBOL(ZelkInternalMutexYield)() {
  sched_yield();
}

ZELK_NAMESPACE_BEGIN

using base_internal::PerThreadSynch;
using base_internal::ThreadIdentity;
using synchronization_internal::GetOrCreateCurrentThreadIdentity;
using synchronization_internal::KernelTimeout;
using synchronization_internal::PerThreadSem;
using namespace synchronization_internal;  // the word's bit names

// ---------------------------------------------------------------------------
// Hooks.

namespace {

ZELK_CONST_INIT base_internal::AtomicHook<void (*)(int64_t wait_cycles)> submit_profile_data;
ZELK_CONST_INIT
base_internal::AtomicHook<void (*)(const char* msg, const void* obj, int64_t wait_cycles)>
    mutex_tracer;
ZELK_CONST_INIT base_internal::AtomicHook<void (*)(const char* msg, const void* cv)>
    cond_var_tracer;

}  // namespace

void RegisterMutexProfiler(void (*fn)(int64_t wait_cycles)) { submit_profile_data.Store(fn); }

void RegisterMutexTracer(void (*fn)(const char* msg, const void* obj, int64_t wait_cycles)) {
  mutex_tracer.Store(fn);
}

void RegisterCondVarTracer(void (*fn)(const char* msg, const void* cv)) {
  cond_var_tracer.Store(fn);
}

void SetMutexDeadlockDetectionMode(OnDeadlockCycle) {}

namespace {
std::atomic<bool> synch_check_invariants{false};
}  // namespace

void EnableMutexInvariantDebugging(bool enabled) {
  synch_check_invariants.store(enabled, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Spinning and back-off.

namespace {

struct alignas(64) MutexGlobals {
  once_flag once;
  std::atomic<int> spinloop_iterations{0};
  int32_t mutex_sleep_spins[2] = {};
  Duration mutex_sleep_time;
};

MutexGlobals globals;

// Fills in the settings for a machine with num_cpus processors.
void ConfigureForCpus(int num_cpus) {
  if (num_cpus > 1) {
    globals.mutex_sleep_spins[kMutexDelayAggressive] = 5000;
    globals.mutex_sleep_spins[kMutexDelayGentle] = 250;
    globals.mutex_sleep_time = Microseconds(10);
  } else {
    // Spinning is pointless on one processor: yield, then sleep for a few
    // yields' worth of time.
    globals.mutex_sleep_spins[kMutexDelayAggressive] = 0;
    globals.mutex_sleep_spins[kMutexDelayGentle] = 0;
    const Time before = Now();
    ZELK_INTERNAL_C_SYMBOL(ZelkInternalMutexYield)();
    const Duration yield_time = Now() - before;
    globals.mutex_sleep_time = std::clamp(yield_time * 5, Microseconds(10), Milliseconds(1));
  }
}

const MutexGlobals& GetMutexGlobals() {
  base_internal::LowLevelCallOnce(&globals.once,
                                  [] { ConfigureForCpus(base_internal::NumCPUs()); });
  return globals;
}

int SpinLoopIterationsFor(int num_cpus) { return num_cpus > 1 ? 1500 : -1; }

}  // namespace

namespace synchronization_internal {

int MutexDelay(int32_t c, int mode) {
  const MutexGlobals& g = GetMutexGlobals();
  const int32_t limit = g.mutex_sleep_spins[mode];
  if (c < limit) return c + 1;
  if (c == limit) {
    ZELK_INTERNAL_C_SYMBOL(ZelkInternalMutexYield)();
    return c + 1;
  }
  SleepFor(g.mutex_sleep_time);
  return 0;
}

void SetMutexCpuCountForTesting(int num_cpus) {
  GetMutexGlobals();  // so that the one-time setup cannot run later
  if (num_cpus <= 0) num_cpus = base_internal::NumCPUs();
  ConfigureForCpus(num_cpus);
  globals.spinloop_iterations.store(SpinLoopIterationsFor(num_cpus), std::memory_order_relaxed);
}

int MutexSpinLoopIterationsForTesting() {
  return globals.spinloop_iterations.load(std::memory_order_relaxed);
}

}  // namespace synchronization_internal

// ---------------------------------------------------------------------------
// Lock modes and wait parameters.

// Flags of the slow paths.
enum {
  kMuHasBlocked = 0x01,  // the thread has blocked once already
  kMuIsCond = 0x02,      // a conditional waiter (CondVar or Condition)
  kMuIsFer = 0x04,       // a transfer from a CondVar
};
static_assert(kMuHasBlocked == 1, "indexes the tables below");

// With kMuHasBlocked, acquiring clears kMuDesig (this thread was the
// designated waker) and may ignore waiting writers (it has waited its turn).
constexpr intptr_t kZapDesigWaker[] = {~intptr_t{0}, ~intptr_t{kMuDesig}};
constexpr intptr_t kIgnoreWaitingWriters[] = {~intptr_t{0}, ~intptr_t{kMuWrWait}};

struct MuHowS {
  intptr_t fast_need_zero;      // fast path: these bits must be zero
  intptr_t fast_or;             // ... then or these in
  intptr_t fast_add;            // ... and add this
  intptr_t slow_need_zero;      // the slow path's acquisition condition
  intptr_t slow_inc_need_zero;  // a reader may enter past waiters
};

namespace {

constexpr MuHowS kSharedS = {
    kMuWriter | kMuWait | kMuEvent,  // fast_need_zero
    kMuReader,                       // fast_or
    kMuOne,                          // fast_add
    kMuWriter | kMuWait,             // slow_need_zero
    kMuSpin | kMuWriter | kMuWrWait  // slow_inc_need_zero
};
constexpr MuHowS kExclusiveS = {
    kMuWriter | kMuReader | kMuEvent,  // fast_need_zero
    kMuWriter,                         // fast_or
    0,                                 // fast_add
    kMuWriter | kMuReader,             // slow_need_zero
    ~intptr_t{0}                       // slow_inc_need_zero
};
constexpr const MuHowS* kShared = &kSharedS;
constexpr const MuHowS* kExclusive = &kExclusiveS;

}  // namespace

struct SynchWaitParams {
  SynchWaitParams(const MuHowS* how_arg, const Condition* cond_arg, KernelTimeout timeout_arg,
                  Mutex* cvmu_arg, PerThreadSynch* thread_arg, std::atomic<intptr_t>* cv_word_arg)
      : how(how_arg),
        cond(cond_arg),
        timeout(timeout_arg),
        cvmu(cvmu_arg),
        thread(thread_arg),
        cv_word(cv_word_arg),
        contention_start_cycles(base_internal::CycleClock::Now()),
        should_submit_contention_data(false) {}

  const MuHowS* how;
  // Null if there is none, or once it is known true or irrelevant.
  const Condition* cond;
  KernelTimeout timeout;
  Mutex* const cvmu;  // mutex to reacquire after a CondVar wait, or null
  PerThreadSynch* const thread;
  // The CondVar to enqueue on while releasing the mutex, or null.
  std::atomic<intptr_t>* cv_word;
  int64_t contention_start_cycles;
  bool should_submit_contention_data;
};

namespace {

PerThreadSynch* GetPerThreadSynch(intptr_t v) {
  return reinterpret_cast<PerThreadSynch*>(v & kMuHigh);
}

PerThreadSynch* CurrentSynch() { return &GetOrCreateCurrentThreadIdentity()->per_thread_synch; }

bool ExactlyOneReader(intptr_t v) { return (v & kMuHigh) == kMuOne; }

// ---------------------------------------------------------------------------
// Event records, for EnableDebugLog and EnableInvariantDebugging.

enum {
  kSynchFR = 0x01,       // reader event
  kSynchFLck = 0x02,     // the mutex is held when the event is posted
  kSynchFTry = 0x04,     // a try-lock
  kSynchFUnlock = 0x08,  // an unlock
};

enum SynchEventKind {
  kEvTryLockSuccess,
  kEvTryLockFailed,
  kEvReaderTryLockSuccess,
  kEvReaderTryLockFailed,
  kEvLock,
  kEvLockReturning,
  kEvReaderLock,
  kEvReaderLockReturning,
  kEvUnlock,
  kEvReaderUnlock,
  kEvWait,
  kEvWaitReturning,
  kEvSignal,
  kEvSignalAll,
};

constexpr struct {
  int flags;
  const char* msg;
} kEventProperties[] = {
    {kSynchFLck | kSynchFTry, "TryLock succeeded "},
    {0, "TryLock failed "},
    {kSynchFLck | kSynchFTry | kSynchFR, "ReaderTryLock succeeded "},
    {0, "ReaderTryLock failed "},
    {0, "Lock blocking "},
    {kSynchFLck, "Lock returning "},
    {0, "ReaderLock blocking "},
    {kSynchFLck | kSynchFR, "ReaderLock returning "},
    {kSynchFLck | kSynchFUnlock, "Unlock "},
    {kSynchFLck | kSynchFUnlock | kSynchFR, "ReaderUnlock "},
    {0, "Wait on "},
    {0, "Wait unblocked "},
    {0, "Signal on "},
    {0, "SignalAll on "},
};

struct SynchEvent {
  int refcount;  // guarded by synch_event_mu
  SynchEvent* next;
  // The object's address, masked so that the table does not keep the object
  // reachable for leak checkers.
  uintptr_t masked_addr;
  void (*invariant)(void* arg);
  void* arg;
  bool log;
  char name[1];  // NUL-terminated, allocated with the record
};

constexpr uint32_t kNSynchEvent = 1031;
constexpr size_t kMaxSynchEventCount = 100 * 1024;

ZELK_CONST_INIT base_internal::SpinLock synch_event_mu(base_internal::kScheduleKernelOnly);
SynchEvent* synch_event[kNSynchEvent];  // guarded by synch_event_mu
size_t synch_event_count = 0;           // guarded by synch_event_mu

uint32_t EventBucket(const void* addr) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(addr) % kNSynchEvent);
}

// Sets bits in *pv once the bits of wait_until_clear are clear.  Returns
// whether this call set them (false: they were set already).
bool AtomicSetBits(std::atomic<intptr_t>* pv, intptr_t bits, intptr_t wait_until_clear) {
  for (;;) {
    intptr_t v = pv->load(std::memory_order_relaxed);
    if ((v & bits) == bits) return false;
    if ((v & wait_until_clear) == 0 &&
        pv->compare_exchange_weak(v, v | bits, std::memory_order_release,
                                  std::memory_order_relaxed)) {
      return true;
    }
  }
}

// Drops every record; the caller holds synch_event_mu.
void PurgeSynchEvents() {
  for (SynchEvent*& head : synch_event) {
    for (SynchEvent* e = head; e != nullptr;) {
      SynchEvent* next = e->next;
      if (--e->refcount == 0) base_internal::LowLevelAlloc::Free(e);
      e = next;
    }
    head = nullptr;
  }
}

// The record of the object whose word is *addr, created if need be, with a
// reference for the caller.  Sets `bits` in the word (once `lockbit` is
// clear).  set_log, when true, turns logging on under name; invariant, when
// not null, installs the invariant.
SynchEvent* EnsureSynchEvent(std::atomic<intptr_t>* addr, const char* name, intptr_t bits,
                             intptr_t lockbit, bool set_log, void (*invariant)(void*), void* arg) {
  const uint32_t h = EventBucket(addr);
  base_internal::SpinLockHolder hold(&synch_event_mu);
  if (++synch_event_count > kMaxSynchEventCount) {
    synch_event_count = 0;
    ZELK_RAW_LOG(ERROR,
                 "Accumulated %zu Mutex debug objects. If you see this in "
                 "production, it may mean that the production code "
                 "accidentally calls Mutex/CondVar::EnableDebugLog/"
                 "EnableInvariantDebugging.",
                 kMaxSynchEventCount);
    PurgeSynchEvents();
  }
  SynchEvent* e = nullptr;
  if (!AtomicSetBits(addr, bits, lockbit)) {
    for (e = synch_event[h]; e != nullptr && e->masked_addr != HidePtr(addr); e = e->next) {
    }
  }
  // No record although the bit was set: the records were purged while this
  // object lived.  Make a new one.
  if (e == nullptr) {
    if (name == nullptr) name = "";
    const size_t length = strlen(name);
    e = static_cast<SynchEvent*>(base_internal::LowLevelAlloc::Alloc(sizeof(SynchEvent) + length));
    e->refcount = 2;  // the table's and the caller's
    e->masked_addr = HidePtr(addr);
    e->invariant = nullptr;
    e->arg = nullptr;
    e->log = false;
    memcpy(e->name, name, length + 1);
    e->next = synch_event[h];
    synch_event[h] = e;
  } else {
    ++e->refcount;
  }
  if (set_log) e->log = true;
  if (invariant != nullptr) {
    e->invariant = invariant;
    e->arg = arg;
  }
  return e;
}

void UnrefSynchEvent(SynchEvent* e) {
  if (e == nullptr) return;
  bool del;
  {
    base_internal::SpinLockHolder hold(&synch_event_mu);
    del = (--e->refcount == 0);
  }
  if (del) base_internal::LowLevelAlloc::Free(e);
}

// The record for addr with a reference for the caller, or null.
SynchEvent* GetSynchEvent(const void* addr) {
  base_internal::SpinLockHolder hold(&synch_event_mu);
  SynchEvent* e = synch_event[EventBucket(addr)];
  while (e != nullptr && e->masked_addr != HidePtr(addr)) e = e->next;
  if (e != nullptr) ++e->refcount;
  return e;
}

// Logs event ev of obj if it has no record or its log flag is set, and runs
// a mutex's invariant for events posted with the mutex held.
void PostSynchEvent(void* obj, int ev) {
  SynchEvent* e = GetSynchEvent(obj);
  if (e == nullptr || e->log) {
    void* pcs[40];
    const int n = GetStackTrace(pcs, 40, 1);
    char buffer[960];
    int pos = snprintf(buffer, sizeof(buffer), " @");
    for (int i = 0; i < n; ++i) {
      const size_t room = sizeof(buffer) - static_cast<size_t>(pos);
      const int b = snprintf(&buffer[pos], room, " %p", pcs[i]);
      if (b < 0 || static_cast<size_t>(b) >= room) break;
      pos += b;
    }
    ZELK_RAW_LOG(INFO, "%s%p %s %s", kEventProperties[ev].msg, obj, (e == nullptr ? "" : e->name),
                 buffer);
  }
  if ((kEventProperties[ev].flags & kSynchFLck) != 0 && e != nullptr && e->invariant != nullptr) {
    (*e->invariant)(e->arg);
  }
  UnrefSynchEvent(e);
}

// ---------------------------------------------------------------------------
// Queue helpers.

bool MuEquivalentWaiter(PerThreadSynch* x, PerThreadSynch* y) {
  return x->waitp->how == y->waitp->how && x->priority == y->priority &&
         Condition::GuaranteedEqual(x->waitp->cond, y->waitp->cond);
}

// The last element of x's skip chain; shortens the chain on the way.
PerThreadSynch* Skip(PerThreadSynch* x) {
  PerThreadSynch* x0 = nullptr;
  PerThreadSynch* x1 = x;
  PerThreadSynch* x2 = x->skip;
  if (x2 != nullptr) {
    // Each pointer on the way is made to point two steps ahead.
    while ((x0 = x1, x1 = x2, x2 = x2->skip) != nullptr) {
      x0->skip = x2;
    }
    x->skip = x1;
  }
  return x1;
}

// ancestor is about to lose its successor to_be_removed: keep its skip
// pointer valid.
void FixSkip(PerThreadSynch* ancestor, PerThreadSynch* to_be_removed) {
  if (ancestor->skip == to_be_removed) {
    if (to_be_removed->skip != nullptr) {
      ancestor->skip = to_be_removed->skip;
    } else if (ancestor->next != to_be_removed) {
      ancestor->skip = ancestor->next;
    } else {
      ancestor->skip = nullptr;
    }
  }
}

// Unlinks pw->next from the queue whose tail is head; returns the new tail
// (null if the queue empties).  pw->next must not be skipped by pw.
PerThreadSynch* Dequeue(PerThreadSynch* head, PerThreadSynch* pw) {
  PerThreadSynch* w = pw->next;
  pw->next = w->next;
  if (head == w) {
    head = (pw == w) ? nullptr : pw;
  } else if (pw != head && MuEquivalentWaiter(pw, pw->next)) {
    pw->skip = pw->next->skip != nullptr ? pw->next->skip : pw->next;
  }
  return head;
}

// Moves every waiter marked `wake` from pw->next up to the tail onto the
// list at *wake_tail, stopping after an exclusive one.  Returns the new tail.
PerThreadSynch* DequeueAllWakeable(PerThreadSynch* head, PerThreadSynch* pw,
                                   PerThreadSynch** wake_tail) {
  PerThreadSynch* orig_h = head;
  PerThreadSynch* w = pw->next;
  bool skipped = false;
  do {
    if (w->wake) {
      ZELK_RAW_CHECK(pw->skip == nullptr, "bad skip in DequeueAllWakeable");
      head = Dequeue(head, pw);
      w->next = *wake_tail;
      *wake_tail = w;
      wake_tail = &w->next;
      if (w->waitp->how == kExclusive) break;
    } else {
      pw = Skip(w);
      skipped = true;
    }
    w = pw->next;
    // Stop once the original tail has been considered.
  } while (orig_h == head && (pw != head || !skipped));
  return head;
}

void CheckForMutexCorruption(intptr_t v, const char* label) {
  // Both faults are caught by one test: with w = v ^ kMuWait, a Reader bit
  // shifted up meets Writer, and a clear Wait (set in w) shifted up meets
  // WrWait.
  const uintptr_t w = static_cast<uintptr_t>(v ^ kMuWait);
  static_assert(kMuReader << 3 == kMuWriter, "bit layout");
  static_assert(kMuWait << 3 == kMuWrWait, "bit layout");
  if (ZELK_PREDICT_TRUE((w & (w << 3) & (kMuWriter | kMuWrWait)) == 0)) return;
  if ((v & (kMuWriter | kMuReader)) == (kMuWriter | kMuReader)) {
    ZELK_RAW_LOG(FATAL,
                 "Check (v & (kMuWriter | kMuReader)) != (kMuWriter | "
                 "kMuReader) failed: %s: Mutex corrupt: both reader and "
                 "writer lock held: %p",
                 label, reinterpret_cast<void*>(v));
  }
  ZELK_RAW_LOG(FATAL,
               "Check (v & (kMuWait | kMuWrWait)) != kMuWrWait failed: %s: "
               "Mutex corrupt: waiting writer with no waiters: %p",
               label, reinterpret_cast<void*>(v));
}

}  // namespace

// ---------------------------------------------------------------------------
// Condition.

const Condition Condition::kTrue;

Condition::Condition(bool (*func)(void*), void* arg) : eval_(&CallVoidPtrFunction), arg_(arg) {
  StoreCallback(func);
}

bool Condition::CallVoidPtrFunction(const Condition* c) {
  InternalFunctionType function = nullptr;
  c->ReadCallback(&function);
  return (*function)(c->arg_);
}

bool Condition::Dereference(void* arg) { return *static_cast<bool*>(arg); }

Condition::Condition(const bool* cond)
    : eval_(&CallVoidPtrFunction), arg_(const_cast<void*>(static_cast<const void*>(cond))) {
  StoreCallback(&Dereference);
}

bool Condition::GuaranteedEqual(const Condition* a, const Condition* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->eval_ == b->eval_ && a->arg_ == b->arg_ &&
         std::memcmp(a->callback_, b->callback_, sizeof(a->callback_)) == 0;
}

// ---------------------------------------------------------------------------
// Semaphore forwarders.

void Mutex::IncrementSynchSem(Mutex*, PerThreadSynch* w) {
  PerThreadSem::Post(w->thread_identity());
}

bool Mutex::DecrementSynchSem(Mutex*, PerThreadSynch* w, KernelTimeout t) {
  (void)w;
  return PerThreadSem::Wait(t);
}

void Mutex::InternalAttemptToUseMutexInFatalSignalHandler() {
  ThreadIdentity* identity = base_internal::CurrentThreadIdentityIfPresent();
  if (identity != nullptr) {
    identity->per_thread_synch.suppress_fatal_errors = true;
  }
}

// ---------------------------------------------------------------------------
// Debugging.

void Mutex::EnableDebugLog(const char* name) {
  UnrefSynchEvent(EnsureSynchEvent(&mu_, name, kMuEvent, kMuSpin, true, nullptr, nullptr));
}

void Mutex::EnableInvariantDebugging(void (*invariant)(void*), void* arg) {
  if (synch_check_invariants.load(std::memory_order_acquire) && invariant != nullptr) {
    UnrefSynchEvent(EnsureSynchEvent(&mu_, nullptr, kMuEvent, kMuSpin, false, invariant, arg));
  }
}

void Mutex::AssertHeld() const {
  if ((mu_.load(std::memory_order_relaxed) & kMuWriter) == 0) {
    SynchEvent* e = GetSynchEvent(this);
    ZELK_RAW_LOG(FATAL, "thread should hold write lock on Mutex %p %s",
                 static_cast<const void*>(this), (e == nullptr ? "" : e->name));
  }
}

void Mutex::AssertReaderHeld() const {
  if ((mu_.load(std::memory_order_relaxed) & (kMuReader | kMuWriter)) == 0) {
    SynchEvent* e = GetSynchEvent(this);
    ZELK_RAW_LOG(FATAL, "thread should hold at least a read lock on Mutex %p %s",
                 static_cast<const void*>(this), (e == nullptr ? "" : e->name));
  }
}

// ---------------------------------------------------------------------------
// Locking.

bool Mutex::TryAcquireWithSpinning() {
  int c = globals.spinloop_iterations.load(std::memory_order_relaxed);
  do {
    intptr_t v = mu_.load(std::memory_order_relaxed);
    if ((v & (kMuReader | kMuEvent)) != 0) return false;  // readers: give up
    if ((v & kMuWriter) == 0 &&
        mu_.compare_exchange_strong(v, kMuWriter | v, std::memory_order_acquire,
                                    std::memory_order_relaxed)) {
      return true;
    }
  } while (--c > 0);
  return false;
}

void Mutex::LockSpinThenSlow() {
  if (TryAcquireWithSpinning()) return;
  // The spin count is known from the first slow lock on (before it, the
  // loop above makes a single attempt).
  if (ZELK_PREDICT_FALSE(globals.spinloop_iterations.load(std::memory_order_relaxed) == 0)) {
    globals.spinloop_iterations.store(SpinLoopIterationsFor(base_internal::NumCPUs()),
                                      std::memory_order_relaxed);
  }
  LockSlow(kExclusive, nullptr, 0);
}

void Mutex::ReaderLockSlow() { LockSlow(kShared, nullptr, 0); }

bool Mutex::TryLockSlow() {
  intptr_t v = mu_.load(std::memory_order_relaxed);
  if ((v & kExclusive->slow_need_zero) == 0 &&
      mu_.compare_exchange_strong(v, (kExclusive->fast_or | v) + kExclusive->fast_add,
                                  std::memory_order_acquire, std::memory_order_relaxed)) {
    PostSynchEvent(this, kEvTryLockSuccess);
    return true;
  }
  PostSynchEvent(this, kEvTryLockFailed);
  return false;
}

bool Mutex::ReaderTryLockSlow() {
  intptr_t v = mu_.load(std::memory_order_relaxed);
  for (int attempts = 0; attempts < 5; ++attempts) {
    if ((v & kShared->slow_need_zero) != 0) break;
    if (mu_.compare_exchange_strong(v, (v | kMuReader) + kMuOne, std::memory_order_acquire,
                                    std::memory_order_relaxed)) {
      PostSynchEvent(this, kEvReaderTryLockSuccess);
      return true;
    }
  }
  PostSynchEvent(this, kEvReaderTryLockFailed);
  return false;
}

void Mutex::LockSlow(MuHow how, const Condition* cond, int flags) {
  ZELK_RAW_CHECK(this->LockSlowWithDeadline(how, cond, KernelTimeout::Never(), flags),
                 "condition untrue on return from LockSlow");
}

bool Mutex::LockWhenCommon(const Condition& cond, KernelTimeout t, bool write) {
  return LockSlowWithDeadline(write ? kExclusive : kShared, &cond, t, 0);
}

bool Mutex::LockSlowWithDeadline(MuHow how, const Condition* cond, KernelTimeout t, int flags) {
  intptr_t v = mu_.load(std::memory_order_relaxed);
  bool unlock = false;
  if ((v & how->fast_need_zero) == 0 &&
      mu_.compare_exchange_strong(
          v, (how->fast_or | (v & kZapDesigWaker[flags & kMuHasBlocked])) + how->fast_add,
          std::memory_order_acquire, std::memory_order_relaxed)) {
    if (cond == nullptr || cond->Eval()) return true;
    unlock = true;
  }
  SynchWaitParams waitp(how, cond, t, nullptr, CurrentSynch(), nullptr);
  if (cond != nullptr) flags |= kMuIsCond;
  if (unlock) {
    // Acquired with the condition false: queue while releasing.
    this->UnlockSlow(&waitp);
    this->Block(waitp.thread);
    flags |= kMuHasBlocked;
  }
  this->LockSlowLoop(&waitp, flags);
  return waitp.cond != nullptr || cond == nullptr || cond->Eval();
}

void Mutex::LockSlowLoop(SynchWaitParams* waitp, int flags) {
  int c = 0;
  intptr_t v = mu_.load(std::memory_order_relaxed);
  if ((v & kMuEvent) != 0) {
    PostSynchEvent(this, waitp->how == kExclusive ? kEvLock : kEvReaderLock);
  }
  ZELK_RAW_CHECK(waitp->thread->waitp == nullptr || waitp->thread->suppress_fatal_errors,
                 "detected illegal recursion into Mutex code");
  for (;;) {
    v = mu_.load(std::memory_order_relaxed);
    CheckForMutexCorruption(v, "Lock");
    if ((v & waitp->how->slow_need_zero) == 0) {
      if (mu_.compare_exchange_strong(
              v,
              (waitp->how->fast_or | (v & kZapDesigWaker[flags & kMuHasBlocked])) +
                  waitp->how->fast_add,
              std::memory_order_acquire, std::memory_order_relaxed)) {
        if (waitp->cond == nullptr || waitp->cond->Eval()) break;
        this->UnlockSlow(waitp);  // releases, and queues this thread
        this->Block(waitp->thread);
        flags |= kMuHasBlocked;
        c = 0;
      }
    } else {
      bool dowait = false;
      if ((v & (kMuSpin | kMuWait)) == 0) {
        // No waiters: this thread becomes the whole queue.
        PerThreadSynch* new_h = Enqueue(nullptr, waitp, v, flags);
        intptr_t nv = (v & kZapDesigWaker[flags & kMuHasBlocked] & kMuLow) | kMuWait;
        ZELK_RAW_CHECK(new_h != nullptr, "Enqueue to empty list failed");
        if (waitp->how == kExclusive && (v & kMuReader) != 0) nv |= kMuWrWait;
        if (mu_.compare_exchange_strong(v, reinterpret_cast<intptr_t>(new_h) | nv,
                                        std::memory_order_release, std::memory_order_relaxed)) {
          dowait = true;
        } else {
          waitp->thread->waitp = nullptr;  // undo the Enqueue
        }
      } else if ((v & waitp->how->slow_inc_need_zero &
                  kIgnoreWaitingWriters[flags & kMuHasBlocked]) == 0) {
        // A reader that may enter although waiters are queued: the count
        // lives in the tail waiter.
        if (mu_.compare_exchange_strong(
                v, (v & kZapDesigWaker[flags & kMuHasBlocked]) | kMuSpin | kMuReader,
                std::memory_order_acquire, std::memory_order_relaxed)) {
          PerThreadSynch* h = GetPerThreadSynch(v);
          h->readers += kMuOne;
          do {
            v = mu_.load(std::memory_order_relaxed);
          } while (!mu_.compare_exchange_weak(
              v, (v & ~kMuSpin) | kMuReader, std::memory_order_release, std::memory_order_relaxed));
          if (waitp->cond == nullptr || waitp->cond->Eval()) break;
          this->UnlockSlow(waitp);
          this->Block(waitp->thread);
          flags |= kMuHasBlocked;
          c = 0;
        }
      } else if ((v & kMuSpin) == 0 &&
                 mu_.compare_exchange_strong(
                     v, (v & kZapDesigWaker[flags & kMuHasBlocked]) | kMuSpin | kMuWait,
                     std::memory_order_acquire, std::memory_order_relaxed)) {
        PerThreadSynch* h = GetPerThreadSynch(v);
        PerThreadSynch* new_h = Enqueue(h, waitp, v, flags);
        ZELK_RAW_CHECK(new_h != nullptr, "Enqueue to list failed");
        intptr_t wr_wait = 0;
        if (waitp->how == kExclusive && (v & kMuReader) != 0) {
          wr_wait = kMuWrWait;
        }
        do {
          v = mu_.load(std::memory_order_relaxed);
        } while (!mu_.compare_exchange_weak(
            v, (v & (kMuLow & ~kMuSpin)) | kMuWait | wr_wait | reinterpret_cast<intptr_t>(new_h),
            std::memory_order_release, std::memory_order_relaxed));
        dowait = true;
      }
      if (dowait) {
        this->Block(waitp->thread);
        flags |= kMuHasBlocked;
        c = 0;
      }
    }
    ZELK_RAW_CHECK(waitp->thread->waitp == nullptr || waitp->thread->suppress_fatal_errors,
                   "detected illegal recursion into Mutex code");
    c = MutexDelay(c, kMutexDelayGentle);
  }
  ZELK_RAW_CHECK(waitp->thread->waitp == nullptr || waitp->thread->suppress_fatal_errors,
                 "detected illegal recursion into Mutex code");
  if ((v & kMuEvent) != 0) {
    PostSynchEvent(this, waitp->how == kExclusive ? kEvLockReturning : kEvReaderLockReturning);
  }
}

// ---------------------------------------------------------------------------
// CondVar enqueue, done by Mutex::Enqueue just before the mutex is released,
// so that no outside code runs while the thread is already on the list.

namespace {

constexpr intptr_t kCvSpin = 0x0001;   // spin bit of the waiter list
constexpr intptr_t kCvEvent = 0x0002;  // an event record exists
constexpr intptr_t kCvLow = 0x0003;

void CondVarEnqueue(SynchWaitParams* waitp) {
  std::atomic<intptr_t>* cv_word = waitp->cv_word;
  // A later transfer to the mutex queue must take the normal path.
  waitp->cv_word = nullptr;
  intptr_t v = cv_word->load(std::memory_order_relaxed);
  int c = 0;
  while ((v & kCvSpin) != 0 ||
         !cv_word->compare_exchange_weak(v, v | kCvSpin, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
    c = MutexDelay(c, kMutexDelayGentle);
    v = cv_word->load(std::memory_order_relaxed);
  }
  ZELK_RAW_CHECK(waitp->thread->waitp == nullptr, "waiting when shouldn't be");
  waitp->thread->waitp = waitp;
  PerThreadSynch* h = reinterpret_cast<PerThreadSynch*>(v & ~kCvLow);
  if (h == nullptr) {
    waitp->thread->next = waitp->thread;
  } else {
    waitp->thread->next = h->next;
    h->next = waitp->thread;
  }
  waitp->thread->state.store(PerThreadSynch::kQueued, std::memory_order_relaxed);
  cv_word->store((v & kCvEvent) | reinterpret_cast<intptr_t>(waitp->thread),
                 std::memory_order_release);
}

}  // namespace

PerThreadSynch* Mutex::Enqueue(PerThreadSynch* head, SynchWaitParams* waitp, intptr_t mu,
                               int flags) {
  if (waitp->cv_word != nullptr) {
    CondVarEnqueue(waitp);
    return head;
  }
  PerThreadSynch* s = waitp->thread;
  ZELK_RAW_CHECK(s->waitp == nullptr || s->waitp == waitp || s->suppress_fatal_errors,
                 "detected illegal recursion into Mutex code");
  s->waitp = waitp;
  s->skip = nullptr;
  s->may_skip = true;
  s->wake = false;
  s->cond_waiter = ((flags & kMuIsCond) != 0);
  if ((flags & kMuIsFer) == 0) {
    const int64_t now_cycles = base_internal::CycleClock::Now();
    if (s->next_priority_read_cycles < now_cycles) {
      int policy;
      struct sched_param param;
      const int err = pthread_getschedparam(pthread_self(), &policy, &param);
      if (err != 0) {
        ZELK_RAW_LOG(ERROR, "pthread_getschedparam failed: %d", err);
      } else {
        s->priority = param.sched_priority;
        s->next_priority_read_cycles =
            now_cycles + static_cast<int64_t>(base_internal::CycleClock::Frequency());
      }
    }
  }
  if (head == nullptr) {
    s->next = s;
    s->readers = mu;  // the reader count moves into the waiter
    s->maybe_unlocking = false;
    head = s;
  } else {
    PerThreadSynch* enqueue_after = nullptr;
    if (s->priority > head->priority) {
      if (!head->maybe_unlocking) {
        // Walk to the last position whose successor has a lower priority.
        PerThreadSynch* advance_to = head;
        do {
          enqueue_after = advance_to;
          advance_to = Skip(enqueue_after->next);
        } while (s->priority <= advance_to->priority);
      } else if (waitp->how == kExclusive && waitp->cond == nullptr) {
        // An unlocker may be scanning; only the front is safe.
        enqueue_after = head;
      }
    }
    if (enqueue_after != nullptr) {
      s->next = enqueue_after->next;
      enqueue_after->next = s;
      ZELK_RAW_CHECK(enqueue_after->skip == nullptr || MuEquivalentWaiter(enqueue_after, s),
                     "Mutex Enqueue failure");
      if (enqueue_after != head && enqueue_after->may_skip &&
          MuEquivalentWaiter(enqueue_after, enqueue_after->next)) {
        enqueue_after->skip = enqueue_after->next;
      }
      if (MuEquivalentWaiter(s, s->next)) s->skip = s->next;
    } else if ((flags & kMuHasBlocked) != 0 && s->priority >= head->next->priority &&
               (!head->maybe_unlocking ||
                (waitp->how == kExclusive && Condition::GuaranteedEqual(waitp->cond, nullptr)))) {
      // A requeued waiter goes to the front, sparing it a second pass
      // through the whole queue.
      s->next = head->next;
      head->next = s;
      if (MuEquivalentWaiter(s, s->next)) s->skip = s->next;
    } else {
      // Append at the back.
      s->next = head->next;
      head->next = s;
      s->readers = head->readers;
      s->maybe_unlocking = head->maybe_unlocking;
      if (head->may_skip && MuEquivalentWaiter(head, s)) head->skip = s;
      head = s;
    }
  }
  s->state.store(PerThreadSynch::kQueued, std::memory_order_relaxed);
  return head;
}

void Mutex::UnlockSlow(SynchWaitParams* waitp) {
  intptr_t v = mu_.load(std::memory_order_relaxed);
  this->AssertReaderHeld();
  CheckForMutexCorruption(v, "Unlock");
  if ((v & kMuEvent) != 0) {
    PostSynchEvent(this, (v & kMuWriter) != 0 ? kEvUnlock : kEvReaderUnlock);
  }
  int c = 0;
  PerThreadSynch* w = nullptr;      // the waiter chosen to wake
  PerThreadSynch* pw = nullptr;     // its predecessor
  PerThreadSynch* old_h = nullptr;  // the tail when the queue was scanned
  PerThreadSynch* wake_list = nullptr;
  intptr_t wr_wait = 0;  // kMuWrWait if a writer stays queued
  ZELK_RAW_CHECK(
      waitp == nullptr || waitp->thread->waitp == nullptr || waitp->thread->suppress_fatal_errors,
      "detected illegal recursion into Mutex code");
  for (;;) {
    v = mu_.load(std::memory_order_relaxed);
    if ((v & kMuWriter) != 0 && (v & (kMuWait | kMuDesig)) != kMuWait && waitp == nullptr) {
      // A writer with nobody to wake.
      if (mu_.compare_exchange_strong(v, (v & ~(kMuWrWait | kMuWriter)), std::memory_order_release,
                                      std::memory_order_relaxed)) {
        return;
      }
    } else if ((v & (kMuReader | kMuWait)) == kMuReader && waitp == nullptr) {
      // A reader without waiters.
      const intptr_t clear = ExactlyOneReader(v) ? (kMuReader | kMuOne) : kMuOne;
      if (mu_.compare_exchange_strong(v, v - clear, std::memory_order_release,
                                      std::memory_order_relaxed)) {
        return;
      }
    } else if ((v & kMuSpin) == 0 &&
               mu_.compare_exchange_strong(v, v | kMuSpin, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
      if ((v & kMuWait) == 0) {
        // No waiters, but this thread must queue itself (Await or CondVar).
        intptr_t nv;
        bool do_enqueue = true;  // once only onto a CondVar
        ZELK_RAW_CHECK(waitp != nullptr, "UnlockSlow is confused");
        do {
          v = mu_.load(std::memory_order_relaxed);
          const intptr_t new_readers = (v >= kMuOne) ? v - kMuOne : v;
          PerThreadSynch* new_h = nullptr;
          if (do_enqueue) {
            do_enqueue = (waitp->cv_word == nullptr);
            new_h = Enqueue(nullptr, waitp, new_readers, kMuIsCond);
          }
          intptr_t clear = kMuWrWait | kMuWriter;
          if ((v & kMuWriter) == 0 && ExactlyOneReader(v)) {
            clear = kMuWrWait | kMuReader;  // the last reader leaves
          }
          nv = (v & kMuLow & ~clear & ~kMuSpin);
          if (new_h != nullptr) {
            nv |= kMuWait | reinterpret_cast<intptr_t>(new_h);
          } else {
            // Went to a CondVar: the reader count stays in the word.
            nv |= new_readers & kMuHigh;
          }
        } while (!mu_.compare_exchange_weak(v, nv, std::memory_order_release,
                                            std::memory_order_relaxed));
        break;
      }

      PerThreadSynch* h = GetPerThreadSynch(v);
      if ((v & kMuReader) != 0 && (h->readers & kMuHigh) > kMuOne) {
        // A reader, and not the last one.
        h->readers -= kMuOne;
        intptr_t nv = v;  // v has the spin bit clear: this releases it
        if (waitp != nullptr) {
          PerThreadSynch* new_h = Enqueue(h, waitp, v, kMuIsCond);
          ZELK_RAW_CHECK(new_h != nullptr, "waiters disappeared during Enqueue()!");
          nv &= kMuLow;
          nv |= kMuWait | reinterpret_cast<intptr_t>(new_h);
        }
        mu_.store(nv, std::memory_order_release);
        break;
      }

      // The lock is becoming free: choose whom to wake.
      ZELK_RAW_CHECK(old_h == nullptr || h->maybe_unlocking, "Mutex queue changed beneath us");
      if (old_h != nullptr && !old_h->may_skip) {
        // old_h was the terminator of an earlier scan.
        old_h->may_skip = true;
        ZELK_RAW_CHECK(old_h->skip == nullptr, "illegal skip from head");
        if (h != old_h && MuEquivalentWaiter(old_h, old_h->next)) {
          old_h->skip = old_h->next;
        }
      }
      if (h->next->waitp->how == kExclusive && h->next->waitp->cond == nullptr) {
        // An unconditional writer at the front: it alone is woken.
        pw = h;
        w = h->next;
        w->wake = true;
        wr_wait = kMuWrWait;
      } else if (w != nullptr && (w->waitp->how == kExclusive || h == old_h)) {
        // Chosen on an earlier pass and nothing can change the choice.
        if (pw == nullptr) pw = h;
      } else {
        if (old_h == h) {
          // Scanned, and nothing new: nobody can be woken.
          intptr_t nv = (v & ~(kMuReader | kMuWriter | kMuWrWait));
          h->readers = 0;
          h->maybe_unlocking = false;
          if (waitp != nullptr) {
            PerThreadSynch* new_h = Enqueue(h, waitp, v, kMuIsCond);
            nv &= kMuLow;
            if (new_h != nullptr) {
              nv |= kMuWait | reinterpret_cast<intptr_t>(new_h);
            }
          }
          mu_.store(nv, std::memory_order_release);
          break;
        }
        // Scan from after old_h (or the front) to the tail, evaluating
        // conditions with the lock held but the spin bit released.
        PerThreadSynch* w_walk;
        PerThreadSynch* pw_walk;
        if (old_h != nullptr) {
          pw_walk = old_h;
          w_walk = old_h->next;
        } else {
          pw_walk = nullptr;
          w_walk = h->next;
        }
        h->may_skip = false;  // h terminates the scan
        ZELK_RAW_CHECK(h->skip == nullptr, "illegal skip from head");
        h->maybe_unlocking = true;
        mu_.store(v, std::memory_order_release);  // release the spin bit
        old_h = h;
        while (pw_walk != h) {
          w_walk->wake = false;
          if (w_walk->waitp->cond == nullptr || w_walk->waitp->cond->Eval()) {
            if (w == nullptr) {
              w_walk->wake = true;
              w = w_walk;
              pw = pw_walk;
              if (w_walk->waitp->how == kExclusive) {
                wr_wait = kMuWrWait;
                break;
              }
            } else if (w_walk->waitp->how == kShared) {
              w_walk->wake = true;  // readers wake together
            } else {
              wr_wait = kMuWrWait;  // a ready writer that must stay queued
            }
          }
          if (w_walk->wake) {
            pw_walk = w_walk;
          } else {
            pw_walk = Skip(w_walk);
          }
          if (pw_walk != h) w_walk = pw_walk->next;
        }
        continue;  // retake the spin bit
      }
      ZELK_RAW_CHECK(pw->next == w, "pw not w's predecessor");
      h = DequeueAllWakeable(h, pw, &wake_list);
      intptr_t nv = (v & kMuEvent) | kMuDesig;
      if (waitp != nullptr) h = Enqueue(h, waitp, v, kMuIsCond);
      ZELK_RAW_CHECK(wake_list != nullptr, "unexpected empty wake list");
      if (h != nullptr) {
        h->readers = 0;
        h->maybe_unlocking = false;
        nv |= wr_wait | kMuWait | reinterpret_cast<intptr_t>(h);
      }
      // Releases the lock and the spin bit together; the woken thread
      // becomes the designated waker.
      mu_.store(nv, std::memory_order_release);
      break;
    }
    c = MutexDelay(c, kMutexDelayAggressive);
  }

  if (wake_list != nullptr) {
    int64_t total_wait_cycles = 0;
    const int64_t now = base_internal::CycleClock::Now();
    do {
      if (!wake_list->cond_waiter) {
        total_wait_cycles += now - wake_list->waitp->contention_start_cycles;
        wake_list->waitp->contention_start_cycles = now;
        wake_list->waitp->should_submit_contention_data = true;
      }
      wake_list = Wakeup(wake_list);
    } while (wake_list != nullptr);
    if (total_wait_cycles > 0) {
      mutex_tracer("slow release", this, total_wait_cycles);
      submit_profile_data(total_wait_cycles);
    }
  }
}

PerThreadSynch* Mutex::Wakeup(PerThreadSynch* w) {
  PerThreadSynch* next = w->next;
  w->next = nullptr;
  w->state.store(PerThreadSynch::kAvailable, std::memory_order_release);
  IncrementSynchSem(this, w);
  return next;
}

void Mutex::Block(PerThreadSynch* s) {
  while (s->state.load(std::memory_order_acquire) == PerThreadSynch::kQueued) {
    if (!DecrementSynchSem(this, s, s->waitp->timeout)) {
      // Timed out: leave the queue.  TryRemove succeeds only while nobody
      // holds the lock; until then (or until an unlocker wakes this thread)
      // retry.  The state, not `next`, says when the thread is off the
      // queue: a waker clears `next` just before publishing the state.
      this->TryRemove(s);
      int c = 0;
      while (s->state.load(std::memory_order_acquire) == PerThreadSynch::kQueued) {
        c = MutexDelay(c, kMutexDelayGentle);
        this->TryRemove(s);
      }
      s->waitp->timeout = KernelTimeout::Never();
      s->waitp->cond = nullptr;  // the caller re-evaluates it
    }
  }
  ZELK_RAW_CHECK(s->waitp != nullptr || s->suppress_fatal_errors,
                 "detected illegal recursion in Mutex code");
  s->waitp = nullptr;
}

void Mutex::TryRemove(PerThreadSynch* s) {
  intptr_t v = mu_.load(std::memory_order_relaxed);
  if ((v & (kMuWait | kMuSpin | kMuWriter | kMuReader)) == kMuWait &&
      mu_.compare_exchange_strong(v, v | kMuSpin | kMuWriter, std::memory_order_acquire,
                                  std::memory_order_relaxed)) {
    PerThreadSynch* h = GetPerThreadSynch(v);
    if (h != nullptr) {
      PerThreadSynch* pw = h;
      PerThreadSynch* w;
      if ((w = pw->next) != s) {
        do {
          if (!MuEquivalentWaiter(s, w)) {
            pw = Skip(w);  // s cannot be in this chain
          } else {
            FixSkip(w, s);
            pw = w;
          }
        } while ((w = pw->next) != s && pw != h);
      }
      if (w == s) {
        h = Dequeue(h, pw);
        s->next = nullptr;
        s->state.store(PerThreadSynch::kAvailable, std::memory_order_release);
      }
    }
    intptr_t nv;
    do {
      v = mu_.load(std::memory_order_relaxed);
      nv = v & (kMuDesig | kMuEvent);
      if (h != nullptr) {
        nv |= kMuWait | reinterpret_cast<intptr_t>(h);
        h->readers = 0;
        h->maybe_unlocking = false;
      }
    } while (
        !mu_.compare_exchange_weak(v, nv, std::memory_order_release, std::memory_order_relaxed));
  }
}

bool Mutex::AwaitCommon(const Condition& cond, KernelTimeout t) {
  if (cond.Eval()) return true;
  const MuHow how = (mu_.load(std::memory_order_relaxed) & kMuWriter) != 0 ? kExclusive : kShared;
  SynchWaitParams waitp(how, &cond, t, nullptr, CurrentSynch(), nullptr);
  this->UnlockSlow(&waitp);
  this->Block(waitp.thread);
  this->LockSlowLoop(&waitp, kMuHasBlocked | kMuIsCond);
  const bool res = waitp.cond != nullptr || cond.Eval();
  ZELK_RAW_CHECK(res || t.has_timeout(), "condition untrue on return from Await");
  return res;
}

void Mutex::Trans(MuHow how) { LockSlow(how, nullptr, kMuHasBlocked | kMuIsCond); }

void Mutex::Fer(PerThreadSynch* w) {
  int c = 0;
  ZELK_RAW_CHECK(w->waitp->cond == nullptr, "Mutex::Fer while waiting on Condition");
  ZELK_RAW_CHECK(w->waitp->cv_word == nullptr, "Mutex::Fer with pending CondVar queueing");
  w->waitp->timeout = KernelTimeout::Never();
  for (;;) {
    intptr_t v = mu_.load(std::memory_order_relaxed);
    const intptr_t conflicting =
        kMuWriter | (w->waitp->how == kShared ? intptr_t{0} : intptr_t{kMuReader});
    if ((v & conflicting) == 0) {
      // The mutex is free for w: wake it directly.
      w->next = nullptr;
      w->state.store(PerThreadSynch::kAvailable, std::memory_order_release);
      IncrementSynchSem(this, w);
      return;
    }
    // Held: move w to the mutex queue (never while the mutex is free, since
    // nobody would then wake w).
    if ((v & (kMuSpin | kMuWait)) == 0) {
      PerThreadSynch* new_h = Enqueue(nullptr, w->waitp, v, kMuIsCond | kMuIsFer);
      ZELK_RAW_CHECK(new_h != nullptr, "Enqueue failed");
      if (mu_.compare_exchange_strong(v, reinterpret_cast<intptr_t>(new_h) | (v & kMuLow) | kMuWait,
                                      std::memory_order_release, std::memory_order_relaxed)) {
        return;
      }
    } else if ((v & kMuSpin) == 0 &&
               mu_.compare_exchange_strong(v, v | kMuSpin | kMuWait, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
      PerThreadSynch* h = GetPerThreadSynch(v);
      PerThreadSynch* new_h = Enqueue(h, w->waitp, v, kMuIsCond | kMuIsFer);
      ZELK_RAW_CHECK(new_h != nullptr, "Enqueue failed");
      do {
        v = mu_.load(std::memory_order_relaxed);
      } while (!mu_.compare_exchange_weak(
          v, (v & kMuLow & ~kMuSpin) | kMuWait | reinterpret_cast<intptr_t>(new_h),
          std::memory_order_release, std::memory_order_relaxed));
      return;
    }
    c = MutexDelay(c, kMutexDelayGentle);
  }
}

void ReleasableMutexLock::Release() {
  ZELK_RAW_CHECK(this->mu_ != nullptr, "ReleasableMutexLock::Release may only be called once");
  this->mu_->Unlock();
  this->mu_ = nullptr;
}

// ---------------------------------------------------------------------------
// CondVar.

void CondVar::EnableDebugLog(const char* name) {
  UnrefSynchEvent(EnsureSynchEvent(&cv_, name, kCvEvent, kCvSpin, true, nullptr, nullptr));
}

bool CondVar::Remove(PerThreadSynch* s) {
  int c = 0;
  for (intptr_t v = cv_.load(std::memory_order_relaxed);; v = cv_.load(std::memory_order_relaxed)) {
    if ((v & kCvSpin) == 0 && cv_.compare_exchange_strong(v, v | kCvSpin, std::memory_order_acquire,
                                                          std::memory_order_relaxed)) {
      PerThreadSynch* h = reinterpret_cast<PerThreadSynch*>(v & ~kCvLow);
      bool removed = false;
      if (h != nullptr) {
        PerThreadSynch* w = h;
        while (w->next != s && w->next != h) w = w->next;
        if (w->next == s) {
          w->next = s->next;
          if (h == s) h = (w == s) ? nullptr : w;
          s->next = nullptr;
          s->state.store(PerThreadSynch::kAvailable, std::memory_order_release);
          removed = true;
        }
      }
      cv_.store((v & kCvEvent) | reinterpret_cast<intptr_t>(h), std::memory_order_release);
      return removed;
    }
    c = MutexDelay(c, kMutexDelayGentle);
  }
}

bool CondVar::WaitCommon(Mutex* mutex, KernelTimeout t) {
  bool timed_out = false;
  const intptr_t mutex_v = mutex->mu_.load(std::memory_order_relaxed);
  const Mutex::MuHow mutex_how = (mutex_v & kMuWriter) != 0 ? kExclusive : kShared;
  cond_var_tracer("Wait", this);
  if ((cv_.load(std::memory_order_relaxed) & kCvEvent) != 0) {
    PostSynchEvent(this, kEvWait);
  }
  SynchWaitParams waitp(mutex_how, nullptr, t, mutex, CurrentSynch(), &cv_);
  // Releases the mutex and, as part of that, enqueues this thread here.
  mutex->UnlockSlow(&waitp);
  while (waitp.thread->state.load(std::memory_order_acquire) == PerThreadSynch::kQueued) {
    if (!Mutex::DecrementSynchSem(mutex, waitp.thread, t)) {
      // Timed out.  If a Signal took this waiter first, it is on its way to
      // being woken (or moved to the mutex queue): that wake-up is ours, so
      // wait for it without a deadline and report a signal, not a timeout.
      t = KernelTimeout::Never();
      if (this->Remove(waitp.thread)) timed_out = true;
    }
  }
  ZELK_RAW_CHECK(waitp.thread->waitp != nullptr, "not waiting when should be");
  waitp.thread->waitp = nullptr;
  cond_var_tracer("Unwait", this);
  if ((cv_.load(std::memory_order_relaxed) & kCvEvent) != 0) {
    PostSynchEvent(this, kEvWaitReturning);
  }
  mutex->Trans(mutex_how);
  return timed_out;
}

void CondVar::Signal() {
  int c = 0;
  for (intptr_t v = cv_.load(std::memory_order_relaxed); v != 0;
       v = cv_.load(std::memory_order_relaxed)) {
    if ((v & kCvSpin) == 0 && cv_.compare_exchange_strong(v, v | kCvSpin, std::memory_order_acquire,
                                                          std::memory_order_relaxed)) {
      PerThreadSynch* h = reinterpret_cast<PerThreadSynch*>(v & ~kCvLow);
      PerThreadSynch* w = nullptr;
      if (h != nullptr) {
        w = h->next;  // the first waiter
        if (w == h) {
          h = nullptr;
        } else {
          h->next = w->next;
        }
      }
      cv_.store((v & kCvEvent) | reinterpret_cast<intptr_t>(h), std::memory_order_release);
      if (w != nullptr) {
        w->waitp->cvmu->Fer(w);
        cond_var_tracer("Signal wakeup", this);
      }
      if ((v & kCvEvent) != 0) PostSynchEvent(this, kEvSignal);
      return;
    }
    c = MutexDelay(c, kMutexDelayGentle);
  }
}

void CondVar::SignalAll() {
  int c = 0;
  for (intptr_t v = cv_.load(std::memory_order_relaxed); v != 0;
       v = cv_.load(std::memory_order_relaxed)) {
    // Take the whole list at once; the spin bit is never held.
    if ((v & kCvSpin) == 0 &&
        cv_.compare_exchange_strong(v, v & kCvEvent, std::memory_order_acquire,
                                    std::memory_order_relaxed)) {
      PerThreadSynch* h = reinterpret_cast<PerThreadSynch*>(v & ~kCvLow);
      if (h != nullptr) {
        PerThreadSynch* w;
        PerThreadSynch* n = h->next;
        do {
          w = n;
          n = n->next;  // read before the transfer reuses `next`
          w->waitp->cvmu->Fer(w);
        } while (w != h);
        cond_var_tracer("SignalAll wakeup", this);
      }
      if ((v & kCvEvent) != 0) PostSynchEvent(this, kEvSignalAll);
      return;
    }
    c = MutexDelay(c, kMutexDelayGentle);
  }
}

ZELK_NAMESPACE_END
