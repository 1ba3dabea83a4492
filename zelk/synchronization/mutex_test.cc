/*
 * Drives Mutex, Condition and the scoped holders from one or more threads and compares the raw
 * mutex word with the bit pattern each state should have. MutexTestPeer reads that word. Tests
 * that need a thread to be queued first poll the word or a counter through Eventually, so the next
 * step starts from a known state. Contract violations run as death tests, and debug logging is
 * checked by capturing stderr. The invariant switch and the CPU count are process-wide, so tests
 * that change them put them back; the registered hooks stay installed.
 */
#include "zelk/synchronization/mutex.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/synchronization/internal/create_thread_identity.h"
#include "zelk/synchronization/internal/per_thread_sem.h"
#include "zelk/time/clock.h"
#include "zelk/time/duration.h"

// The peer must be declared in the library's namespace, because the friend declaration inside
// Mutex names the class there.
ZELK_NAMESPACE_BEGIN
// Reads the mutex word, to check the states the design promises.
class MutexTestPeer {
 public:
  // A relaxed snapshot. Comparing it for equality makes sense only while no other thread can
  // change the word; tests with live contenders mask single bits instead.
  static intptr_t Word(const Mutex& mu) { return mu.mu_.load(std::memory_order_relaxed); }
  // Overwrites holder and waiter bits alike, so use it only on a mutex that no thread holds or
  // waits for.
  static void SetWord(Mutex& mu, intptr_t v) { mu.mu_.store(v, std::memory_order_relaxed); }
};
ZELK_NAMESPACE_END

namespace {

using zelk::Condition;
using zelk::Mutex;
using zelk::MutexTestPeer;
namespace si = zelk::synchronization_internal;

// Mutexes with static storage need no constructor to run.
ZELK_CONST_INIT zelk::Mutex global_mutex;
// The word is the whole state of a mutex, so debug names and invariants have to be kept outside
// the object.
static_assert(sizeof(zelk::Mutex) == sizeof(intptr_t), "one word");

// Waits (a short while at most) until pred() is true.
template <typename Pred>
bool Eventually(Pred pred) {
  // 20000 sleeps of 100 microseconds give at least two seconds before giving up, yet the loop
  // returns as soon as pred holds.
  for (int i = 0; i < 20000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  // One more look, so that a change made during the last sleep still counts.
  return pred();
}

// True once some thread is queued on mu.
bool HasWaiters(const Mutex& mu) { return (MutexTestPeer::Word(mu) & si::kMuWait) != 0; }

TEST(Mutex, WordStates) {
  Mutex mu;
  EXPECT_EQ(MutexTestPeer::Word(mu), 0);
  mu.Lock();
  EXPECT_EQ(MutexTestPeer::Word(mu), si::kMuWriter);
  mu.AssertHeld();
  mu.AssertReaderHeld();
  // With 0x08 set both attempts fail on the first mask test. No event bit is set, so neither goes
  // on to its slow path.
  EXPECT_FALSE(mu.TryLock());
  EXPECT_FALSE(mu.ReaderTryLock());
  mu.Unlock();
  EXPECT_EQ(MutexTestPeer::Word(mu), 0);

  // Two readers: Reader and a count of two; the last one clears both.
  mu.ReaderLock();
  EXPECT_TRUE(mu.ReaderTryLock());
  // 0x001 for the mode plus 2 * 0x100 for the count gives 0x201. The first unlock subtracts 0x100
  // and leaves 0x101; the second finds a count of one and subtracts 0x101, which gives 0.
  EXPECT_EQ(MutexTestPeer::Word(mu), si::kMuReader | 2 * si::kMuOne);
  mu.AssertReaderHeld();
  EXPECT_FALSE(mu.TryLock());
  mu.ReaderUnlock();
  EXPECT_EQ(MutexTestPeer::Word(mu), si::kMuReader | si::kMuOne);
  mu.ReaderUnlock();
  EXPECT_EQ(MutexTestPeer::Word(mu), 0);

  // Shows that the static mutex is usable from its constant initialiser alone.
  global_mutex.Lock();
  global_mutex.Unlock();
}

TEST(Mutex, StandardLockAdaptors) {
  Mutex mu;
  {
    std::lock_guard<Mutex> l(mu);
    EXPECT_EQ(MutexTestPeer::Word(mu), si::kMuWriter);
  }
  {
    std::unique_lock<Mutex> l(mu, std::try_to_lock);
    EXPECT_TRUE(l.owns_lock());
    // After an explicit unlock the adaptor no longer owns the mutex, so its destructor does not
    // unlock a second time.
    l.unlock();
    EXPECT_EQ(MutexTestPeer::Word(mu), 0);
  }
  {
    std::shared_lock<Mutex> a(mu);
    // A second shared hold from the same thread is granted here because no waiter is queued; with
    // kMuWait set the attempt would fail.
    std::shared_lock<Mutex> b(mu, std::try_to_lock);
    EXPECT_TRUE(b.owns_lock());
    EXPECT_EQ(MutexTestPeer::Word(mu), si::kMuReader | 2 * si::kMuOne);
  }
  {
    // With two mutexes std::scoped_lock uses the std::lock algorithm, which needs try_lock as well
    // as lock and unlock.
    std::scoped_lock<Mutex, Mutex> both(mu, global_mutex);
    EXPECT_EQ(MutexTestPeer::Word(global_mutex), si::kMuWriter);
  }
  EXPECT_EQ(MutexTestPeer::Word(mu), 0);
}

TEST(Mutex, ScopedHolders) {
  Mutex mu;
  // Must start true: no other thread exists to change it, so a false condition would block the
  // holders below for ever.
  bool ready = true;
  {
    zelk::MutexLock l(&mu);
    EXPECT_EQ(MutexTestPeer::Word(mu), si::kMuWriter);
  }
  {
    zelk::MutexLock l(mu, Condition(&ready));
    EXPECT_EQ(MutexTestPeer::Word(mu), si::kMuWriter);
  }
  {
    zelk::WriterMutexLock l(&mu);
    EXPECT_EQ(MutexTestPeer::Word(mu), si::kMuWriter);
  }
  {
    zelk::ReaderMutexLock l(&mu);
    EXPECT_EQ(MutexTestPeer::Word(mu), si::kMuReader | si::kMuOne);
  }
  {
    zelk::ReaderMutexLock l(&mu, Condition(&ready));
    EXPECT_NE(MutexTestPeer::Word(mu), 0);
  }
  { zelk::MutexLockMaybe l(nullptr); }
  {
    zelk::MutexLockMaybe l(&mu);
    EXPECT_EQ(MutexTestPeer::Word(mu), si::kMuWriter);
  }
  {
    zelk::ReleasableMutexLock l(&mu);
    // The holder's destructor still runs at the end of the scope. It unlocks unless mu_ is null,
    // so an early release must leave it nothing to do.
    l.Release();
    EXPECT_EQ(MutexTestPeer::Word(mu), 0);
  }
  EXPECT_EQ(MutexTestPeer::Word(mu), 0);
}

TEST(MutexDeathTest, ContractViolations) {
  // EXPECT_DEATH runs the statement in a child process and matches the pattern against its stderr,
  // so the broken mutexes never affect this process.
  EXPECT_DEATH(
      {
        Mutex mu;
        zelk::ReleasableMutexLock l(&mu);
        l.Release();
        l.Release();
      },
      "ReleasableMutexLock::Release may only be called once");
  EXPECT_DEATH(
      {
        Mutex mu;
        mu.AssertHeld();
      },
      "thread should hold write lock on Mutex 0x[0-9a-f]+ ");
  // A shared hold does not satisfy AssertHeld, which wants the writer bit. The name given to
  // EnableDebugLog follows the address in the message.
  EXPECT_DEATH(
      {
        Mutex mu;
        mu.EnableDebugLog("named");
        mu.ReaderLock();
        mu.AssertHeld();
      },
      "thread should hold write lock on Mutex 0x[0-9a-f]+ named");
  EXPECT_DEATH(
      {
        Mutex mu;
        mu.AssertReaderHeld();
      },
      "thread should hold at least a read lock on Mutex");
  // A word of 0 fails the fast path's test for kMuWriter, so the call reaches UnlockSlow, which
  // reports the missing hold in the same words as AssertReaderHeld.
  EXPECT_DEATH(
      {
        Mutex mu;
        mu.Unlock();  // not held
      },
      "thread should hold at least a read lock on Mutex");
}

TEST(MutexDeathTest, CorruptWordsAreFatal) {
  // 0x08 | 0x01 is the 0x9 in the message. Either bit alone keeps Lock off its fast path, so the
  // slow path gets to see the impossible pair. The parentheses and bars are escaped because the
  // pattern is a regular expression.
  EXPECT_DEATH(
      {
        Mutex mu;
        MutexTestPeer::SetWord(mu, si::kMuWriter | si::kMuReader);
        mu.Lock();
      },
      "Check \\(v & \\(kMuWriter \\| kMuReader\\)\\) != \\(kMuWriter \\| "
      "kMuReader\\) failed: Lock: Mutex corrupt: both reader and writer lock "
      "held: 0x9");
  // 0x20 | 0x08 is 0x28: kMuWrWait is set without kMuWait, though a waiting writer implies a
  // queue.
  EXPECT_DEATH(
      {
        Mutex mu;
        MutexTestPeer::SetWord(mu, si::kMuWrWait | si::kMuWriter);
        mu.ReaderLock();
      },
      "failed: Lock: Mutex corrupt: waiting writer with no waiters: 0x28");
}

TEST(Mutex, WriterWaitingBehindReadersStopsNewReaders) {
  Mutex mu;
  mu.ReaderLock();
  std::atomic<bool> writer_in{false};
  std::thread writer([&] {
    mu.Lock();
    writer_in = true;
    mu.Unlock();
  });
  // The writer must be queued before the next checks; otherwise a new reader could still join the
  // current one.
  ASSERT_TRUE(Eventually([&] { return HasWaiters(mu); }));
  const intptr_t v = MutexTestPeer::Word(mu);
  EXPECT_NE(v & si::kMuWrWait, 0);
  EXPECT_NE(v & si::kMuReader, 0);
  // kMuWait alone makes the attempt stop, although the lock is in shared mode and another reader
  // would be compatible.
  EXPECT_FALSE(mu.ReaderTryLock());  // a new reader would queue

  std::atomic<bool> reader_in{false};
  std::thread reader([&] {
    mu.ReaderLock();
    reader_in = true;
    mu.ReaderUnlock();
  });
  // Gives both threads time to get in wrongly. A slow machine can only make this check weaker, not
  // make it fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(writer_in.load());
  EXPECT_FALSE(reader_in.load());
  // The last reader sees kMuWait, so its fast loop does not run and UnlockSlow has to start the
  // hand-over to the queue.
  mu.ReaderUnlock();
  writer.join();
  reader.join();
  EXPECT_TRUE(writer_in.load());
  EXPECT_TRUE(reader_in.load());
  EXPECT_EQ(MutexTestPeer::Word(mu), 0);
}

TEST(Mutex, ContendedCountersAddUp) {
  Mutex mu;
  // Deliberately not atomic, so that a failure of mutual exclusion shows up as lost increments:
  // the total must be 8 * 20000 = 160000.
  long counter = 0;
  const int kThreads = 8;
  const int kIters = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kIters; ++i) {
        zelk::MutexLock l(&mu);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, long{kThreads} * kIters);
  // A word of 0 also proves that no queue, spin or woken-thread bit was left behind by the
  // contention.
  EXPECT_EQ(MutexTestPeer::Word(mu), 0);
}

// Offers a const, a non-const and a virtual member, so that each kind of member-function pointer
// passes through Condition's callback storage.
struct Counter {
  int value = 0;
  bool AtLeastThree() const { return value >= 3; }
  bool IsOdd() { return value % 2 == 1; }
  virtual bool Virtual() { return value == 7; }
  virtual ~Counter() = default;
};

bool IsFive(int* v) { return *v == 5; }
bool IsFiveConst(const int* v) { return *v == 5; }
bool VoidIsFive(void* v) { return *static_cast<int*>(v) == 5; }

TEST(Condition, FormsEvaluate) {
  int n = 5;
  bool flag = false;
  Counter c;
  c.value = 3;
  auto lambda = [&n] { return n > 4; };
  // kTrue has a null eval_, which Eval treats as true without calling anything.
  EXPECT_TRUE(Condition::kTrue.Eval());
  EXPECT_TRUE(Condition(IsFive, &n).Eval());
  // The argument gives T as int while the function gives const int, so the constructor that
  // deduces T from both is ruled out. The one that deduces T from the function alone is chosen and
  // converts the pointer.
  EXPECT_TRUE(Condition(IsFiveConst, &n).Eval());  // non-const to const T*
  EXPECT_TRUE(Condition(VoidIsFive, &n).Eval());
  EXPECT_TRUE(Condition(&c, &Counter::AtLeastThree).Eval());
  EXPECT_TRUE(Condition(&c, &Counter::IsOdd).Eval());
  // False because value is 3, not 7; the call goes through a pointer to a virtual member.
  EXPECT_FALSE(Condition(&c, &Counter::Virtual).Eval());
  EXPECT_TRUE(Condition(&lambda).Eval());
  // bool has no operator(), which removes the functor template from consideration and leaves the
  // const bool* constructor.
  EXPECT_FALSE(Condition(&flag).Eval());
  flag = true;
  EXPECT_TRUE(Condition(&flag).Eval());
}

TEST(Condition, GuaranteedEqualComparesEverything) {
  int a = 1, b = 2;
  Counter c;
  const Condition ca(IsFive, &a);
  EXPECT_TRUE(Condition::GuaranteedEqual(nullptr, nullptr));
  EXPECT_FALSE(Condition::GuaranteedEqual(&ca, nullptr));
  EXPECT_FALSE(Condition::GuaranteedEqual(nullptr, &ca));
  const Condition same(IsFive, &a);
  EXPECT_TRUE(Condition::GuaranteedEqual(&ca, &same));
  const Condition other_arg(IsFive, &b);
  EXPECT_FALSE(Condition::GuaranteedEqual(&ca, &other_arg));
  // Both functions return the same for every int, but they are different functions, so equality
  // cannot be guaranteed and the answer is false.
  const Condition other_fn(IsFiveConst, &a);
  EXPECT_FALSE(Condition::GuaranteedEqual(&ca, &other_fn));
  // Member-function pointers are compared in full (16 bytes on x86_64):
  // a virtual and a non-virtual member of the same object differ.
  const Condition m1(&c, &Counter::IsOdd);
  const Condition m2(&c, &Counter::Virtual);
  const Condition m1_again(&c, &Counter::IsOdd);
  EXPECT_FALSE(Condition::GuaranteedEqual(&m1, &m2));
  EXPECT_TRUE(Condition::GuaranteedEqual(&m1, &m1_again));
}

// Two A subobjects in one C: member-function pointers to A::Get through
// either path share the function address and differ only in the `this`
// adjustment (the second half of the pointer on x86_64 and ARM alike).
struct FlagHolder {
  void* unused = nullptr;  // room for g++'s virtual-call check to read
  bool flag = false;
  bool Get() { return flag; }
};
// Inheritance is not virtual, so BothHolders contains two separate flags, one on each side.
struct LeftHolder : FlagHolder {};
struct RightHolder : FlagHolder {};
struct BothHolders : LeftHolder, RightHolder {};

TEST(Condition, MemberPointersDifferingOnlyInAdjustmentAreNotEqual) {
  BothHolders both;
  both.LeftHolder::flag = true;
  both.RightHolder::flag = false;
  using Method = bool (BothHolders::*)();
  // The inner cast first picks the left side. Converting directly from FlagHolder to BothHolders
  // would be ill-formed, since that base is ambiguous.
  const Method via_left =
      static_cast<Method>(static_cast<bool (LeftHolder::*)()>(&FlagHolder::Get));
  const Method via_right =
      static_cast<Method>(static_cast<bool (RightHolder::*)()>(&FlagHolder::Get));
  // Same object and same function address, but on x86_64 the adjustment is 0 for the left and 16
  // for the right, so one reads true and the other false. A comparison that ignored the second
  // half would wrongly call them equal.
  const Condition left(&both, via_left);
  const Condition right(&both, via_right);
  EXPECT_TRUE(left.Eval());
  EXPECT_FALSE(right.Eval());
  EXPECT_FALSE(Condition::GuaranteedEqual(&left, &right));
  const Condition left_again(&both, via_left);
  EXPECT_TRUE(Condition::GuaranteedEqual(&left, &left_again));
}

// --- Conditional critical sections -----------------------------------------

TEST(Mutex, AwaitIsReleasedByTheUnlocker) {
  Mutex mu;
  int value = 0;
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    zelk::MutexLock l(&mu);
    mu.Await(Condition(IsFive, &value));
    EXPECT_EQ(value, 5);
    mu.AssertHeld();  // returns holding the mutex
    value = 6;
    done = true;
  });
  // Makes sure the waiter is really queued, so that the unlocks below have a condition to
  // evaluate.
  ASSERT_TRUE(Eventually([&] { return HasWaiters(mu); }));
  // Values 1 to 4 leave the waiter asleep. 5 has to be the last write, because a later one could
  // make the condition false again before the waiter runs.
  for (int i = 1; i <= 5; ++i) {
    zelk::MutexLock l(&mu);
    value = i;  // the condition is evaluated by this thread at unlock
  }
  waiter.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(value, 6);
}

TEST(Mutex, TimedAwaitAndLockWhen) {
  Mutex mu;
  int value = 0;
  const Condition five(IsFive, &value);
  {
    zelk::MutexLock l(&mu);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(mu.AwaitWithTimeout(five, zelk::Milliseconds(20)));
    // One millisecond less than the timeout, as slack for clock granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19));
    mu.AssertHeld();  // held after the timeout too
    EXPECT_FALSE(mu.AwaitWithDeadline(five, zelk::Now() + zelk::Milliseconds(5)));
    EXPECT_FALSE(mu.AwaitWithDeadline(five, zelk::InfinitePast()));
    value = 5;
    // The deadline has already passed, but the result is the value of the condition, not whether
    // time ran out.
    EXPECT_TRUE(mu.AwaitWithTimeout(five, zelk::Seconds(-1)));
    value = 0;
  }
  // A false result still means the lock is held, hence the Unlock that follows.
  EXPECT_FALSE(mu.LockWhenWithTimeout(five, zelk::Milliseconds(10)));
  mu.AssertHeld();
  mu.Unlock();
  EXPECT_FALSE(mu.ReaderLockWhenWithDeadline(five, zelk::Now()));
  mu.AssertReaderHeld();
  EXPECT_EQ(MutexTestPeer::Word(mu), si::kMuReader | si::kMuOne);
  mu.ReaderUnlock();

  // A timed LockWhen that succeeds before its deadline.
  std::thread setter([&] {
    // The order of the two threads does not matter: if the setter runs first, LockWhenWithTimeout
    // finds the condition already true.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    zelk::MutexLock l(&mu);
    value = 5;
  });
  EXPECT_TRUE(mu.LockWhenWithTimeout(five, zelk::Seconds(60)));
  EXPECT_EQ(value, 5);
  mu.Unlock();
  setter.join();
  EXPECT_TRUE(mu.ReaderLockWhenWithTimeout(five, zelk::Seconds(60)));
  mu.ReaderUnlock();
  EXPECT_EQ(MutexTestPeer::Word(mu), 0);
}

TEST(Mutex, ReaderAwaitKeepsSharedMode) {
  Mutex mu;
  bool go = false;
  std::atomic<int> in_shared{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      mu.ReaderLockWhen(Condition(&go));
      // If the wake-up admitted one reader at a time, the first would spin here for ever, so a
      // failure appears as a hang.
      in_shared.fetch_add(1);
      // All three hold it together before any leaves.
      while (in_shared.load() < 3) std::this_thread::yield();
      EXPECT_EQ(MutexTestPeer::Word(mu) & si::kMuWriter, 0);
      mu.ReaderUnlock();
    });
  }
  // Makes it likely, not certain, that the readers are queued. One that arrives late finds go
  // already true and still passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  {
    zelk::MutexLock l(&mu);
    go = true;
  }
  for (auto& t : readers) t.join();
  EXPECT_EQ(MutexTestPeer::Word(mu), 0);
}

TEST(Mutex, ManyConditionsWokenInTurn) {
  // Waiters on different values of one counter: each unlock wakes exactly
  // the one whose turn it is.  Exercises the queue scan and skip chains.
  Mutex mu;
  int turn = 0;
  const int kWaiters = 12;
  std::vector<int> order;
  std::vector<std::thread> threads;
  // Each waiter gets its own heap pair, whose address stays fixed. The conditions thus share a
  // function but differ in argument, so no two count as equal.
  std::vector<std::unique_ptr<std::pair<int*, int>>> args;
  for (int i = 0; i < kWaiters; ++i) {
    args.push_back(std::make_unique<std::pair<int*, int>>(&turn, i));
  }
  for (int i = 0; i < kWaiters; ++i) {
    threads.emplace_back([&, i] {
      auto* arg = args[i].get();
      mu.LockWhen(Condition(
          +[](std::pair<int*, int>* p) { return *p->first == p->second; }, arg));
      order.push_back(i);
      // Incremented while holding the lock, so the unlock below sees the next condition come true.
      // After thread 3, turn is 4 and just the pair holding 4 matches.
      ++turn;
      mu.Unlock();
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_EQ(order.size(), static_cast<size_t>(kWaiters));
  for (int i = 0; i < kWaiters; ++i) EXPECT_EQ(order[i], i);
}

TEST(Mutex, HigherPriorityWaiterIsQueuedFirst) {
  // Three ordinary waiters queue behind the holder, then one with a
  // real-time priority arrives: it is queued at the front and gets the
  // lock first.  Needs permission to raise a thread's priority.
  Mutex mu;
  std::vector<int> order;  // guarded by mu
  // kMuWait tells that someone is queued but not how many, so the test counts blocked threads
  // instead.
  std::atomic<int> blocked{0};
  mu.Lock();
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&, i] {
      si::PerThreadSem::SetThreadBlockedCounter(&blocked);
      mu.Lock();
      order.push_back(i);
      mu.Unlock();
    });
    // One at a time, so that they queue in order.
    ASSERT_TRUE(Eventually([&] { return blocked.load() == i + 1; }));
  }
  // -1 means undecided, 0 refused and 1 raised.
  std::atomic<int> raised{-1};
  threads.emplace_back([&] {
    sched_param param{};
    param.sched_priority = 1;
    raised = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    // Leaves without locking; the three ordinary waiters remain and the test is skipped later.
    if (!raised) return;
    si::PerThreadSem::SetThreadBlockedCounter(&blocked);
    mu.Lock();
    order.push_back(99);
    mu.Unlock();
  });
  ASSERT_TRUE(Eventually([&] { return raised.load() != -1; }));
  if (raised.load() == 1) {
    ASSERT_TRUE(Eventually([&] { return blocked.load() == 4; }));
  }
  mu.Unlock();
  for (auto& t : threads) t.join();
  // The skip returns from the test, so it must come after the joins: destroying a std::thread that
  // is still joinable ends the process.
  if (raised.load() != 1) GTEST_SKIP() << "cannot raise thread priority here";
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], 99);
  EXPECT_EQ(order[1], 0);
  EXPECT_EQ(order[2], 1);
  EXPECT_EQ(order[3], 2);
}

// --- Debug log and invariants -----------------------------------------------

TEST(Mutex, DebugLogNamesEveryOperation) {
  Mutex mu;
  mu.EnableDebugLog("logged_mu");
  EXPECT_NE(MutexTestPeer::Word(mu) & si::kMuEvent, 0);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(mu.TryLock());
  // The event bit keeps every operation off the fast path, which is why even a failed attempt
  // reaches code that logs it.
  EXPECT_FALSE(mu.TryLock());
  mu.Unlock();
  mu.ReaderLock();
  EXPECT_TRUE(mu.ReaderTryLock());
  mu.ReaderUnlock();
  mu.ReaderUnlock();
  mu.Lock();
  mu.Unlock();
  const std::string log = testing::internal::GetCapturedStderr();
  for (const char* text :
       {"TryLock succeeded 0x", "TryLock failed 0x", "Unlock 0x", "ReaderLock blocking 0x",
        "ReaderLock returning 0x", "ReaderTryLock succeeded 0x", "ReaderUnlock 0x",
        "Lock blocking 0x", "Lock returning 0x"}) {
    EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
  }
  EXPECT_NE(log.find(" logged_mu  @"), std::string::npos) << log;
  // The event bit outlives the last unlock, so later operations are logged too.
  EXPECT_EQ(MutexTestPeer::Word(mu), si::kMuEvent);
}

int invariant_calls = 0;
void CountInvariant(void* arg) {
  ++invariant_calls;
  EXPECT_GE(*static_cast<int*>(arg), 0);
}

TEST(Mutex, InvariantsRunAroundEachCriticalSection) {
  Mutex mu;
  int guarded = 0;
  mu.EnableInvariantDebugging(CountInvariant, &guarded);  // switch off: no-op
  EXPECT_EQ(MutexTestPeer::Word(mu) & si::kMuEvent, 0);
  zelk::EnableMutexInvariantDebugging(true);
  mu.EnableInvariantDebugging(CountInvariant, &guarded);
  invariant_calls = 0;
  mu.Lock();  // after acquiring
  EXPECT_EQ(invariant_calls, 1);
  mu.Unlock();  // before releasing
  EXPECT_EQ(invariant_calls, 2);
  // TryLock counts like Lock: one call after acquiring and one before releasing, taking the total
  // from 2 to 4.
  ASSERT_TRUE(mu.TryLock());
  mu.Unlock();
  EXPECT_EQ(invariant_calls, 4);
  mu.ReaderLock();
  mu.ReaderUnlock();
  EXPECT_EQ(invariant_calls, 6);
  zelk::EnableMutexInvariantDebugging(false);
}

TEST(Mutex, DebugRecordsArePurgedAndRecreated) {
  // Enable logging on one live mutex, then make so many records that the
  // table is dropped.  Re-enabling on the live mutex makes a new record
  // (with its name); a mutex whose record was dropped keeps working, logs
  // without a name, and skips its invariant.
  Mutex live;
  Mutex orphan;
  int guarded = 1;
  zelk::EnableMutexInvariantDebugging(true);
  live.EnableDebugLog("first");
  orphan.EnableInvariantDebugging(CountInvariant, &guarded);
  // 100 * 1024 is the 102400 that the purge message reports.
  const size_t kRecords = 100 * 1024;
  std::unique_ptr<Mutex[]> many(new Mutex[kRecords]);
  testing::internal::CaptureStderr();
  for (size_t i = 0; i < kRecords; ++i) many[i].EnableDebugLog(nullptr);
  const std::string purge_log = testing::internal::GetCapturedStderr();
  size_t count = 0;
  // Stepping pos on by one after each match keeps find from returning the same match again.
  for (size_t pos = 0;
       (pos = purge_log.find("Accumulated 102400 Mutex debug objects", pos)) != std::string::npos;
       ++pos) {
    ++count;
  }
  EXPECT_EQ(count, 1u) << purge_log.substr(0, 2000);

  testing::internal::CaptureStderr();
  live.EnableDebugLog("second");
  live.Lock();
  live.Unlock();
  // Reset so that the check below concerns orphan alone. Its invariant must stay silent although
  // the process-wide switch is on.
  invariant_calls = 0;
  orphan.Lock();
  orphan.Unlock();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(invariant_calls, 0);
  EXPECT_NE(log.find(" second  @"), std::string::npos) << log;
  EXPECT_EQ(log.find(" first "), std::string::npos) << log;
  zelk::EnableMutexInvariantDebugging(false);
}

// --- Hooks and the single-CPU configuration ---------------------------------

std::atomic<int64_t> profiled_cycles{0};
// Atomic because the hooks run on whichever thread releases a mutex; global because a lambda that
// converts to a function pointer cannot capture.
std::atomic<int> slow_releases{0};

TEST(Mutex, ContentionReachesTracerAndProfiler) {
  // The first registration in the process wins, so an earlier one elsewhere would leave these
  // counters at zero.
  zelk::RegisterMutexProfiler([](int64_t cycles) { profiled_cycles += cycles; });
  zelk::RegisterMutexTracer([](const char* msg, const void*, int64_t cycles) {
    if (std::string(msg) == "slow release" && cycles > 0) ++slow_releases;
  });
  Mutex mu;
  mu.Lock();
  std::thread waiter([&] {
    mu.Lock();
    mu.Unlock();
  });
  ASSERT_TRUE(Eventually([&] { return HasWaiters(mu); }));
  // The waiter is already queued, so this sleep is a lower bound on the wait that the hooks
  // report.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  mu.Unlock();
  waiter.join();
  EXPECT_GT(slow_releases.load(), 0);
  EXPECT_GT(profiled_cycles.load(), 1000000);  // at least ~1 ms of waiting
}

TEST(Mutex, SingleCpuConfiguration) {
  si::SetMutexCpuCountForTesting(1);
  EXPECT_EQ(si::MutexSpinLoopIterationsForTesting(), -1);
  // No spinning: the first delay yields, the next one sleeps.
  EXPECT_EQ(si::MutexDelay(0, si::kMutexDelayGentle), 1);
  EXPECT_EQ(si::MutexDelay(1, si::kMutexDelayGentle), 0);
  EXPECT_EQ(si::MutexDelay(0, si::kMutexDelayAggressive), 1);
  {
    Mutex mu;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 5000; ++i) {
          zelk::MutexLock l(&mu);
          ++counter;
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 20000);
  }
  si::SetMutexCpuCountForTesting(4);
  // With several processors spinning is worthwhile, so the count is positive instead of -1.
  EXPECT_EQ(si::MutexSpinLoopIterationsForTesting(), 1500);
  EXPECT_EQ(si::MutexDelay(0, si::kMutexDelayGentle), 1);
  EXPECT_EQ(si::MutexDelay(250, si::kMutexDelayGentle), 251);  // the yield
  EXPECT_EQ(si::MutexDelay(251, si::kMutexDelayGentle), 0);    // the sleep
  // Aggressive mode is still counting at 4999, far beyond the 251 at which gentle mode sleeps and
  // starts again from 0.
  EXPECT_EQ(si::MutexDelay(4999, si::kMutexDelayAggressive), 5000);
  si::SetMutexCpuCountForTesting(0);
}

TEST(Mutex, FatalSignalHandlerModeIsPerThread) {
  // A new thread starts without an identity, and the mode set here does not spread to the thread
  // running the tests.
  std::thread([] {
    Mutex mu;
    mu.Lock();  // makes no identity on the fast path
    mu.Unlock();
    // Has to return normally even though there is no record in which to note the mode.
    Mutex::InternalAttemptToUseMutexInFatalSignalHandler();  // no identity
    zelk::synchronization_internal::GetOrCreateCurrentThreadIdentity();
    Mutex::InternalAttemptToUseMutexInFatalSignalHandler();
    EXPECT_TRUE(zelk::base_internal::CurrentThreadIdentityIfPresent()
                    ->per_thread_synch.suppress_fatal_errors);
  }).join();
}

}  // namespace
