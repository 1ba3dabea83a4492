/*
 * Exercises the per-thread slot with a local ThreadIdentity record. The death test makes key
 * creation fail in a child process, leaving this process without a key. The main test then follows
 * one identity per thread from storing to reclaiming at thread exit.
 */
#include "zelk/base/internal/thread_identity.h"

#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {
// A stand-in for the synchronization layer's record.
struct alignas(256) ThreadIdentity {
  int owner = 0;
};
}  // namespace base_internal
ZELK_NAMESPACE_END

namespace {

using zelk::base_internal::CurrentThreadIdentityIfPresent;
using zelk::base_internal::SetCurrentThreadIdentity;
using zelk::base_internal::ThreadIdentity;

std::atomic<int> reclaimed{0};
std::atomic<int> reclaimed_owner_sum{0};
// Runs on each exiting thread, possibly several at once, so the counters are atomic.
void Reclaim(void* p) {
  ++reclaimed;
  reclaimed_owner_sum += static_cast<ThreadIdentity*>(p)->owner;
}
void OtherReclaimer(void*) { ADD_FAILURE() << "only the first reclaimer is used"; }

// Death tests run first, while no identity exists in this process.
TEST(ThreadIdentityDeathTest, KeyCreationFailureIsFatal) {
  EXPECT_DEATH(
      {
        pthread_key_t key;
        while (pthread_key_create(&key, nullptr) == 0) {
        }
        ThreadIdentity id;
        SetCurrentThreadIdentity(&id, Reclaim);
      },
      "\\[thread_identity : [0-9]+\\] RAW: Check pthread_key_create.* failed: ");
}

TEST(ThreadIdentity, StoreFetchAndReclaimAtThreadExit) {
  // Nothing was ever set: no key exists and the answer is null.
  EXPECT_EQ(CurrentThreadIdentityIfPresent(), nullptr);

  ThreadIdentity main_id;
  SetCurrentThreadIdentity(&main_id, Reclaim);
  EXPECT_EQ(CurrentThreadIdentityIfPresent(), &main_id);

  std::vector<ThreadIdentity> ids(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < ids.size(); ++i) {
    ids[i].owner = static_cast<int>(i + 1);
    threads.emplace_back([&ids, i] {
      // The key exists by now, but its value starts as null in every new thread.
      EXPECT_EQ(CurrentThreadIdentityIfPresent(), nullptr);
      SetCurrentThreadIdentity(&ids[i], OtherReclaimer);
      EXPECT_EQ(CurrentThreadIdentityIfPresent(), &ids[i]);
      // Must leave the slot alone: key destructors are skipped for null values, so clearing it
      // would lose a reclaim.
      zelk::base_internal::ClearCurrentThreadIdentity();
    });
  }
  for (auto& t : threads) t.join();
  // Joining waits for the key destructors too, so the counts are final. The main thread is still
  // running, so main_id is not among the four.
  EXPECT_EQ(reclaimed.load(), 4);
  EXPECT_EQ(reclaimed_owner_sum.load(), 1 + 2 + 3 + 4);
  EXPECT_EQ(CurrentThreadIdentityIfPresent(), &main_id);
}

}  // namespace
