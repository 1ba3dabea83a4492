// The delete queue: immediate deletion without snapshots, queued deletion
// with them in every destruction order, the inspection answers, and a
// concurrent stress where snapshot holders read the handles they are
// promised while other threads delete handles.

#include "zelk/strings/internal/cordz_handle.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/sweep.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zelk::cord_internal::CordzHandle;
using zelk::cord_internal::CordzSnapshot;

// Counts destructions across the whole process and is never reset, so the tests read it first and
// check the difference.
std::atomic<int> g_destroyed{0};

// A non-snapshot handle that counts its destruction and poisons itself, so
// that a read after destruction shows (also without AddressSanitizer).
class TestHandle : public CordzHandle {
 public:
  static constexpr uint32_t kAlive = 0xA11FE;
  uint32_t marker() const { return marker_.load(std::memory_order_relaxed); }

 protected:
  // Protected like the base destructor, so a test cannot delete a handle directly and has to go
  // through CordzHandle::Delete, which gets here through the virtual base destructor.
  ~TestHandle() override {
    marker_.store(0xDEAD, std::memory_order_relaxed);
    g_destroyed.fetch_add(1, std::memory_order_relaxed);
  }

 private:
  std::atomic<uint32_t> marker_{kAlive};
};

TEST(CordzHandle, WithoutSnapshotsDeletionIsImmediate) {
  // Precondition for the rest of the test: an empty queue means that no snapshot is alive, since a
  // snapshot is queued from birth.
  EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), IsEmpty());
  auto* handle = new TestHandle;
  EXPECT_FALSE(handle->is_snapshot());
  EXPECT_TRUE(handle->SafeToDelete());
  const int before = g_destroyed.load();
  CordzHandle::Delete(handle);
  EXPECT_EQ(before + 1, g_destroyed.load());
  EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), IsEmpty());
  CordzHandle::Delete(nullptr);
}

TEST(CordzHandle, SnapshotQueuesDeletedHandlesUntilItIsDestroyed) {
  auto snapshot = std::make_unique<CordzSnapshot>();
  EXPECT_TRUE(snapshot->is_snapshot());
  // True although the snapshot itself makes the queue non-empty; the same queue makes
  // SafeToDelete() false for the plain handle below.
  EXPECT_TRUE(snapshot->SafeToDelete());
  EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), ElementsAre(snapshot.get()));

  auto* handle = new TestHandle;
  EXPECT_FALSE(handle->SafeToDelete());
  const int before = g_destroyed.load();
  CordzHandle::Delete(handle);
  EXPECT_EQ(before, g_destroyed.load());
  // Reading the handle after Delete is allowed here only because the snapshot is older than the
  // handle's place in the queue and still alive.
  EXPECT_EQ(TestHandle::kAlive, handle->marker());
  EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), ElementsAre(handle, snapshot.get()));

  // The snapshot is at the front, so its destructor collects the handle behind it, finds no
  // further entry and sets the tail to null.
  snapshot.reset();
  EXPECT_EQ(before + 1, g_destroyed.load());
  EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), IsEmpty());
  auto* after = new TestHandle;
  EXPECT_TRUE(after->SafeToDelete());
  CordzHandle::Delete(after);
}

// Queue: s1, h1, s2, h2.  h1 waits for s1 only; h2 for both.
TEST(CordzHandle, EachHandleWaitsForTheSnapshotsOlderThanIt) {
  for (bool oldest_first : {true, false}) {
    SCOPED_TRACE(oldest_first ? "oldest snapshot destroyed first" : "newest first");
    auto s1 = std::make_unique<CordzSnapshot>();
    auto* h1 = new TestHandle;
    CordzHandle::Delete(h1);
    auto s2 = std::make_unique<CordzSnapshot>();
    auto* h2 = new TestHandle;
    CordzHandle::Delete(h2);
    EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), ElementsAre(h2, s2.get(), h1, s1.get()));
    const int before = g_destroyed.load();
    if (oldest_first) {
      // The walk from s1 takes h1 and stops at s2, which becomes the new front and goes on
      // protecting h2.
      s1.reset();
      EXPECT_EQ(before + 1, g_destroyed.load());  // h1
      EXPECT_EQ(TestHandle::kAlive, h2->marker());
      EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), ElementsAre(h2, s2.get()));
      s2.reset();
    } else {
      // s2 has a predecessor, so it is only unlinked and frees nothing. h1 and h2 become
      // neighbours, and the later reset of s1 takes both in one walk.
      s2.reset();
      EXPECT_EQ(before, g_destroyed.load());
      EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), ElementsAre(h2, h1, s1.get()));
      s1.reset();
    }
    EXPECT_EQ(before + 2, g_destroyed.load());
    EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), IsEmpty());
  }
}

TEST(CordzHandle, MiddleSnapshotLeavesTheQueueIntact) {
  auto s1 = std::make_unique<CordzSnapshot>();
  auto s2 = std::make_unique<CordzSnapshot>();
  auto s3 = std::make_unique<CordzSnapshot>();
  auto* h = new TestHandle;
  CordzHandle::Delete(h);
  const int before = g_destroyed.load();
  // Leaves from the middle with snapshots on both sides; resetting s3 next joins h directly to s1.
  // The queue listing follows the prev links, while the final reset of s1 reaches h through the
  // next links, so both directions are checked.
  s2.reset();
  EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), ElementsAre(h, s3.get(), s1.get()));
  s3.reset();
  EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), ElementsAre(h, s1.get()));
  EXPECT_EQ(before, g_destroyed.load());
  s1.reset();
  EXPECT_EQ(before + 1, g_destroyed.load());
}

TEST(CordzHandle, SnapshotsMayBeDeletedThroughDelete) {
  auto* snapshot = new CordzSnapshot;
  auto* handle = new TestHandle;
  CordzHandle::Delete(handle);
  const int before = g_destroyed.load();
  // Delete never queues a snapshot a second time: it destroys it at once, and that destructor
  // releases the waiting handle. The count rises by one because only TestHandle destructions are
  // counted.
  CordzHandle::Delete(snapshot);
  EXPECT_EQ(before + 1, g_destroyed.load());
  EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), IsEmpty());
}

TEST(CordzHandle, InspectionAnswers) {
  auto* live = new TestHandle;  // never queued
  auto s1 = std::make_unique<CordzSnapshot>();
  auto* h1 = new TestHandle;
  CordzHandle::Delete(h1);
  auto s2 = std::make_unique<CordzSnapshot>();
  auto* h2 = new TestHandle;
  CordzHandle::Delete(h2);

  struct Case {
    const CordzHandle* asker;
    const CordzHandle* handle;
    bool safe;
  } cases[] = {
      {s1.get(), nullptr, true},   {s1.get(), live, true},
      {s1.get(), h1, true},        {s1.get(), h2, true},
      {s2.get(), h1, false},       {s2.get(), h2, true},  // h1 came before s2
      {s1.get(), s2.get(), false}, {s2.get(), s2.get(), false},
      {live, nullptr, false},      {live, h2, false},  // not a snapshot
  };
  // For s2 and h1 the walk from the newest entry meets h2, then s2, then h1, so the answer is
  // false. For s1 and live it runs off the end without finding live, so the answer is true.
  for (const Case& c : cases) {
    EXPECT_EQ(c.safe, c.asker->DiagnosticsHandleIsSafeToInspect(c.handle))
        << c.asker << " " << c.handle;
  }
  EXPECT_THAT(s1->DiagnosticsGetSafeToInspectDeletedHandles(), ElementsAre(h2, h1));
  EXPECT_THAT(s2->DiagnosticsGetSafeToInspectDeletedHandles(), ElementsAre(h2));
  EXPECT_THAT(live->DiagnosticsGetSafeToInspectDeletedHandles(), IsEmpty());
  // Frees h1 only; h2 waits for s2. Once both are gone the queue is empty and live is destroyed
  // immediately.
  s1.reset();
  s2.reset();
  CordzHandle::Delete(live);
}

// Deleters delete handles at random; snapshot holders take a snapshot,
// read every handle it promises (twice, with a pause), and let it go.  A
// handle freed too early shows as a bad marker or an AddressSanitizer /
// ThreadSanitizer report; at the end every handle has been destroyed.
TEST(CordzHandle, ConcurrentSnapshotsAndDeletions) {
  const int deleters = 4, holders = 4;
  const int rounds = static_cast<int>(zelk_testing::SweepCount(2000, 50000));
  const int before = g_destroyed.load();
  std::atomic<bool> bad_marker{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < deleters; ++t) {
    threads.emplace_back([&, t] {
      // A fixed seed per thread repeats each deleter's choices from run to run; the interleaving
      // of the threads still varies.
      std::minstd_rand rng(static_cast<unsigned>(t + 1));
      std::vector<TestHandle*> live;
      for (int i = 0; i < rounds; ++i) {
        live.push_back(new TestHandle);
        if (rng() % 2 == 0) {
          // Moves a random handle to the back so that removing it is cheap. The vector cannot be
          // empty here, because a handle was just pushed, so the modulo is valid.
          std::swap(live[rng() % live.size()], live.back());
          CordzHandle::Delete(live.back());
          live.pop_back();
        }
      }
      // Hands over the handles the random choice left behind, so each deleter deletes exactly as
      // many as it created; the final count relies on this.
      for (TestHandle* h : live) CordzHandle::Delete(h);
    });
  }
  for (int t = 0; t < holders; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < rounds / 4; ++i) {
        CordzSnapshot snapshot;
        // Holds the handles queued between the snapshot's creation and this call, possibly none.
        // Later arrivals are not included.
        std::vector<const CordzHandle*> promised =
            snapshot.DiagnosticsGetSafeToInspectDeletedHandles();
        for (int pass = 0; pass < 2; ++pass) {
          for (const CordzHandle* h : promised) {
            // The downcast is valid because the plain handles queued in this test are all
            // TestHandles.
            if (static_cast<const TestHandle*>(h)->marker() != TestHandle::kAlive) {
              bad_marker = true;
            }
          }
          // Gives deleters and other holders a chance to run, so that a premature free can happen
          // before the second pass reads.
          std::this_thread::yield();
        }
        // The promised handles must still be queued behind this snapshot, even if other snapshots
        // have come and gone meanwhile.
        for (const CordzHandle* h : promised) {
          if (!snapshot.DiagnosticsHandleIsSafeToInspect(h)) bad_marker = true;
        }
      }
    });
  }
  // After the joins no holder's snapshot is left, so the queue must have drained completely.
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(bad_marker.load());
  EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), IsEmpty());
  // With 2000 rounds, 4 deleters account for 8000 destructions; a leaked handle would make the
  // count fall short.
  EXPECT_EQ(before + deleters * rounds, g_destroyed.load());
}

}  // namespace
