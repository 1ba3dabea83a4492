/*
 * Checks the thread identity's layout and reuse, the per-thread semaphore built on it, and four
 * waiter implementations driven directly. The semaphore tests rely on posts being counted, so a
 * post that comes before the sleep still ends the wait. Tests that post or change per-thread
 * settings run in short-lived threads, which keeps that state away from the main thread.
 * Cross-thread tests spin on published state before they post or tick.
 */
#include "zelk/synchronization/internal/per_thread_sem.h"

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <type_traits>

#include "gtest/gtest.h"
#include "zelk/base/internal/thread_identity.h"
#include "zelk/synchronization/internal/create_thread_identity.h"
#include "zelk/synchronization/internal/futex_waiter.h"
#include "zelk/synchronization/internal/pthread_waiter.h"
#include "zelk/synchronization/internal/sem_waiter.h"
#include "zelk/synchronization/internal/stdcpp_waiter.h"
#include "zelk/synchronization/internal/thread_identity_record.h"
#include "zelk/time/clock.h"
#include "zelk/time/duration.h"

namespace {

using zelk::base_internal::ThreadIdentity;
using zelk::synchronization_internal::GetOrCreateCurrentThreadIdentity;
using zelk::synchronization_internal::KernelTimeout;
using zelk::synchronization_internal::PerThreadSem;

TEST(ThreadIdentity, LayoutAndAlignment) {
  ThreadIdentity* id = GetOrCreateCurrentThreadIdentity();
  // An address divisible by 256 has its low 8 bits clear.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(id) % 256, 0u);
  EXPECT_EQ(static_cast<void*>(&id->per_thread_synch), static_cast<void*>(id));
  EXPECT_EQ(sizeof(id->waiter_state), 256u);
  EXPECT_EQ(id, zelk::base_internal::CurrentThreadIdentityIfPresent());
  EXPECT_EQ(id, GetOrCreateCurrentThreadIdentity());
}

TEST(ThreadIdentity, ReusedAfterThreadExit) {
  ThreadIdentity* first = nullptr;
  // The join ends the first thread before the second starts, so its identity is free to be handed
  // out again.
  std::thread([&] { first = GetOrCreateCurrentThreadIdentity(); }).join();
  ThreadIdentity* second = nullptr;
  bool reset = false;
  std::thread([&] {
    second = GetOrCreateCurrentThreadIdentity();
    // A recycled identity must not carry over its former owner's state: a leftover
    // blocked_count_ptr, for example, would make the new thread's waits update a stranger's
    // counter.
    reset = second->per_thread_synch.waitp == nullptr && second->blocked_count_ptr == nullptr &&
            second->next == nullptr && second->ticker.load() == 0;
  }).join();
  EXPECT_EQ(first, second);
  EXPECT_TRUE(reset);
}

TEST(PerThreadSem, PostsAreCounted) {
  std::thread([] {
    ThreadIdentity* me = GetOrCreateCurrentThreadIdentity();
    PerThreadSem::Post(me);
    PerThreadSem::Post(me);
    EXPECT_TRUE(PerThreadSem::Wait(KernelTimeout::Never()));
    // The deadline has already passed, but a stored post is consumed before expiry counts, so this
    // still succeeds.
    EXPECT_TRUE(PerThreadSem::Wait(KernelTimeout(zelk::Seconds(-1))));
    // The third has nothing to consume.
    EXPECT_FALSE(PerThreadSem::Wait(KernelTimeout(zelk::Milliseconds(1))));
  }).join();
}

TEST(PerThreadSem, TimeoutsExpire) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(PerThreadSem::Wait(KernelTimeout(zelk::Milliseconds(20))));
  // The bound is 1 ms below the requested 20 ms, which leaves room for small differences in clock
  // readings.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19));
  EXPECT_FALSE(PerThreadSem::Wait(KernelTimeout(zelk::Now() + zelk::Milliseconds(20))));
  EXPECT_FALSE(PerThreadSem::Wait(KernelTimeout(zelk::Now() - zelk::Hours(1))));
}

TEST(PerThreadSem, CrossThreadPostAndBlockedCounter) {
  std::atomic<ThreadIdentity*> waiter{nullptr};
  std::atomic<int> blocked{0};
  std::atomic<bool> woken{false};
  std::thread t([&] {
    PerThreadSem::SetThreadBlockedCounter(&blocked);
    EXPECT_EQ(PerThreadSem::GetThreadBlockedCounter(), &blocked);
    waiter = GetOrCreateCurrentThreadIdentity();
    woken = PerThreadSem::Wait(KernelTimeout::Never());
  });
  while (blocked.load() == 0) std::this_thread::yield();
  // The counter rises just before the thread sleeps, so this post may arrive first; being counted,
  // it is not lost.
  PerThreadSem::Post(waiter.load());
  t.join();
  EXPECT_TRUE(woken);
  EXPECT_EQ(blocked.load(), 0);
}

TEST(PerThreadSem, TicksMakeAWaiterIdleWithoutWakingIt) {
  std::atomic<ThreadIdentity*> waiter{nullptr};
  std::atomic<bool> returned{false};
  std::thread t([&] {
    ThreadIdentity* me = GetOrCreateCurrentThreadIdentity();
    PerThreadSem::Tick(me);  // so that the wait starts at tick 1
    waiter = me;
    EXPECT_TRUE(PerThreadSem::Wait(KernelTimeout::Never()));
    returned = true;
  });
  // Ticks sent before wait_start is set would move the start of the wait instead of adding to its
  // length, and the count of 60 below would be off.
  while (waiter.load() == nullptr || waiter.load()->wait_start.load() == 0) {
    std::this_thread::yield();
  }
  ThreadIdentity* id = waiter.load();
  // The waiter's own tick made the ticker 1, and these bring it to 61. The difference to
  // wait_start is 61 - 1 = 60, which does not exceed the limit.
  for (int i = 0; i < 60; ++i) PerThreadSem::Tick(id);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(id->is_idle.load());  // 60 ticks are not yet "more than 60"
  // The 61st pokes it.  A poke that arrives before the waiter is asleep
  // is lost, so keep ticking until it shows.
  for (int i = 0; i < 2000 && !id->is_idle.load(); ++i) {
    PerThreadSem::Tick(id);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(id->is_idle.load());
  EXPECT_FALSE(returned.load());  // it went back to sleep
  // Only a real post ends the wait; afterwards the wait hook clears both is_idle and wait_start,
  // as checked below.
  PerThreadSem::Post(id);
  t.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(id->is_idle.load());
  EXPECT_EQ(id->wait_start.load(), 0);
}

// Every waiter kind, driven directly with its storage in this thread's
// identity (so that idle tracking finds the identity).
template <typename W>
class WaiterTest : public ::testing::Test {};
using WaiterTypes = ::testing::Types<
    zelk::synchronization_internal::FutexWaiter, zelk::synchronization_internal::PthreadWaiter,
    zelk::synchronization_internal::SemWaiter, zelk::synchronization_internal::StdcppWaiter>;
// Each typed test below is instantiated once for each of the four waiter classes, so they are held
// to the same behaviour.
TYPED_TEST_SUITE(WaiterTest, WaiterTypes);

TYPED_TEST(WaiterTest, PostWaitAndTimeouts) {
  std::thread([] {
    alignas(TypeParam) unsigned char storage[sizeof(TypeParam)];
    TypeParam* w = new (storage) TypeParam();
    w->Post();
    w->Post();
    EXPECT_TRUE(w->Wait(KernelTimeout::Never()));
    // The second stored post is still there, so this returns true without using up its timeout.
    EXPECT_TRUE(w->Wait(KernelTimeout(zelk::Milliseconds(1))));
    EXPECT_FALSE(w->Wait(KernelTimeout(zelk::Milliseconds(5))));
    EXPECT_FALSE(w->Wait(KernelTimeout(zelk::Now() + zelk::Milliseconds(5))));
    EXPECT_FALSE(w->Wait(KernelTimeout(zelk::Seconds(-1))));
    w->Poke();  // a poke is not a post
    EXPECT_FALSE(w->Wait(KernelTimeout(zelk::Milliseconds(1))));

    std::atomic<bool> posted{false};
    std::thread poster([&] {
      // The delay makes it likely that the waiter is already asleep, so that the post has to wake
      // it and is not merely found waiting.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Set before the post, so a wait that returned too early would probably find it still false.
      posted = true;
      w->Post();
    });
    // The finite limit turns a lost wakeup into a failed expectation instead of a hang.
    EXPECT_TRUE(w->Wait(KernelTimeout(zelk::Seconds(30))));
    EXPECT_TRUE(posted.load());
    // The poster may still be inside Post when the wait returns, so it has to finish before the
    // waiter is destroyed.
    poster.join();
    // An object made with placement new needs an explicit destructor call; the buffer itself goes
    // away with the stack frame.
    w->~TypeParam();
  }).join();
}

}  // namespace
