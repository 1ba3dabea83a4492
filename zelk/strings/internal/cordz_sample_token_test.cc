// Sample tokens: iteration order and iterator equality, records that leave
// during a walk, and a stress where threads create, copy, mutate and destroy
// sampled cords while others walk tokens and read every record's statistics.

#include "zelk/strings/internal/cordz_sample_token.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/strings/internal/cord_internal.h"
#include "zelk/strings/internal/cord_rep_btree.h"
#include "zelk/strings/internal/cord_rep_flat.h"
#include "zelk/strings/internal/cordz_info.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zelk::cord_internal::CordRep;
using zelk::cord_internal::CordRepBtree;
using zelk::cord_internal::CordRepFlat;
using zelk::cord_internal::CordzHandle;
using zelk::cord_internal::CordzInfo;
using zelk::cord_internal::CordzSampleToken;
using zelk::cord_internal::CordzStatistics;
using zelk::cord_internal::CordzUpdateScope;
using zelk::cord_internal::CordzUpdateTracker;
using zelk::cord_internal::GetCordzInfo;
using zelk::cord_internal::InlineData;

// The node comes back with one reference, which passes to the InlineData or B-tree that takes it.
CordRep* Flat(size_t length) {
  CordRepFlat* flat = CordRepFlat::New(length);
  std::memset(flat->Data(), 'f', length);
  flat->length = length;
  return flat;
}

// The tree must be in place before TrackCord, which reads it from `data`. The result may be copied
// as a plain value, but only one copy may go to DestroyCord, since there is one tree reference and
// one record behind all of them.
InlineData SampledCord(CordRep* rep, CordzUpdateTracker::MethodIdentifier method) {
  InlineData data;
  data.make_tree(rep);
  CordzInfo::TrackCord(data, method, 1);
  return data;
}

// Untracking comes first, while the cord still holds its tree reference, so the record never
// points at a tree its cord has already given up. clear() then drops the stale pointers from the
// caller's variable.
void DestroyCord(InlineData& data) {
  CordzInfo::MaybeUntrackCord(GetCordzInfo(data));
  CordRep::Unref(data.as_tree());
  data.clear();
}

// The pointers are readable only while the caller's token lives, which is why the token is passed
// in and not made here.
std::vector<const CordzInfo*> Walk(CordzSampleToken& token) {
  std::vector<const CordzInfo*> records;
  for (const CordzInfo& info : token) records.push_back(&info);
  return records;
}

TEST(CordzSampleToken, IteratesNewestFirst) {
  {
    CordzSampleToken token;
    EXPECT_THAT(Walk(token), IsEmpty());
    EXPECT_TRUE(token.begin() == token.end());
  }
  InlineData a = SampledCord(Flat(20), CordzUpdateTracker::kConstructorString);
  InlineData b = SampledCord(Flat(30), CordzUpdateTracker::kAppendString);
  InlineData c = SampledCord(Flat(40), CordzUpdateTracker::kFlatten);
  CordzSampleToken token;
  // New records go in at the head of the list, so the last cord made is the first one seen.
  EXPECT_THAT(Walk(token), ElementsAre(GetCordzInfo(c), GetCordzInfo(b), GetCordzInfo(a)));

  CordzSampleToken::Iterator it = token.begin();
  EXPECT_EQ(CordzUpdateTracker::kFlatten, it->method());
  EXPECT_EQ(40u, (*it).GetCordzStatistics().size);
  // The postfix form returns a copy that stays at c while `it` moves on to b.
  CordzSampleToken::Iterator old = it++;
  EXPECT_EQ(GetCordzInfo(c), &*old);
  EXPECT_EQ(GetCordzInfo(b), &*it);
  EXPECT_EQ(GetCordzInfo(a), &*++it);
  EXPECT_TRUE(++it == token.end());

  // The token is still alive here, so the three records leave the list but are deleted only when
  // the token goes at the end of the test.
  DestroyCord(a);
  DestroyCord(b);
  DestroyCord(c);
}

TEST(CordzSampleToken, IteratorEquality) {
  InlineData a = SampledCord(Flat(20), CordzUpdateTracker::kConstructorString);
  CordzSampleToken t1, t2;
  // Same record, different tokens: unequal; at the end, the token does not
  // matter.
  EXPECT_FALSE(t1.begin() == t2.begin());
  EXPECT_TRUE(t1.begin() != t2.begin());
  EXPECT_TRUE(t1.begin() == t1.begin());
  EXPECT_TRUE(t1.end() == t2.end());
  EXPECT_TRUE(CordzSampleToken::Iterator() == t1.end());
  // A null token gives a null position without touching the record list, so the result equals a
  // default iterator.
  EXPECT_TRUE(CordzSampleToken::Iterator(nullptr) == CordzSampleToken::Iterator());
  EXPECT_TRUE(t1.begin() != t1.end());
  DestroyCord(a);
}

TEST(CordzSampleToken, RecordsLeavingDuringTheWalkStayReadable) {
  std::atomic<int> released{0};
  static const char kBytes[] = "bytes released with the last owner";
  InlineData a = SampledCord(Flat(20), CordzUpdateTracker::kConstructorString);
  // The releaser runs when the last reference to this tree goes, which makes `released` show
  // exactly when the record lets go of it.
  InlineData b = SampledCord(
      zelk::cord_internal::NewExternalRep(kBytes, [&released] { released.fetch_add(1); }),
      CordzUpdateTracker::kConstructorString);
  InlineData c = SampledCord(Flat(40), CordzUpdateTracker::kConstructorString);
  const CordzInfo* b_info = GetCordzInfo(b);
  const CordzInfo* a_info = GetCordzInfo(a);
  {
    // Held by pointer so that the test can end this token while `fresh`, created later, is still
    // alive.
    auto token = std::make_unique<CordzSampleToken>();
    CordzSampleToken::Iterator it = token->begin();
    // The order is c, b, a, so one step from the head lands on b.
    ++it;
    ASSERT_EQ(b_info, &*it);
    // b's cord dies, then a's (the next record) too: the walk goes on.
    DestroyCord(b);
    DestroyCord(a);
    EXPECT_EQ(0, released.load()) << "the record keeps the tree for the token";
    EXPECT_EQ(sizeof(kBytes) - 1, it->GetCordzStatistics().size);
    ++it;
    ASSERT_EQ(a_info, &*it);
    EXPECT_EQ(20u, it->GetCordzStatistics().size);
    EXPECT_TRUE(++it == token->end());
    // A new walk no longer sees them.
    CordzSampleToken fresh;
    EXPECT_THAT(Walk(fresh), ElementsAre(GetCordzInfo(c)));
    // The queue holds four handles in all: the records of a and b, `token` and `fresh`. Taking off
    // the two tokens leaves 2.
    EXPECT_EQ(2u, CordzHandle::DiagnosticsGetDeleteQueue().size() - 2);  // a, b + tokens
    // They were queued before `fresh`, which does not protect them.
    token.reset();
    // Ending the older token deletes the records queued behind it, and b's record drops the last
    // reference to the external bytes.
    EXPECT_EQ(1, released.load());
    EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), ElementsAre(&fresh));
  }
  EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), IsEmpty());
  DestroyCord(c);
}

// Mutators: sampled cords that grow as B-trees under their record's lock,
// sampled copies of them, and destruction in random order.  Walkers: tokens
// whose records are all inspected.  Faults show as sanitizer reports or as
// statistics that disagree with themselves.
TEST(CordzSampleToken, ConcurrentMutationAndWalks) {
  const int mutators = 4, walkers = 3;
  const int rounds = static_cast<int>(zelk_testing::SweepCount(300, 10000));
  std::atomic<bool> done{false};
  std::atomic<bool> inconsistent{false};
  std::atomic<long> records_seen{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < mutators; ++t) {
    threads.emplace_back([&, t] {
      std::minstd_rand rng(static_cast<unsigned>(t + 7));
      std::vector<InlineData> cords;
      // Go on until the walkers have seen records too (they may start late).
      for (int i = 0; i < rounds || (records_seen.load() < 1000 && i < 1000 * rounds); ++i) {
        cords.push_back(SampledCord(Flat(1 + rng() % 100), CordzUpdateTracker::kConstructorString));
        InlineData& cord = cords.back();
        for (int m = 0; m < 4; ++m) {
          // One scope per append: it holds the record's lock from before the tree is changed until
          // SetCordRep has stored the new root, so a walker cannot read a half-changed tree.
          CordzUpdateScope scope(GetCordzInfo(cord), CordzUpdateTracker::kAppendString);
          CordRep* root = cord.as_tree();
          CordRepBtree* tree = root->IsBtree() ? root->btree() : CordRepBtree::Create(root);
          tree = CordRepBtree::Append(tree, Flat(1 + rng() % 600));
          cord.set_tree(tree);
          scope.SetCordRep(tree);
        }
        if (rng() % 2 == 0) {
          InlineData copy;
          // The copy shares the tree, so it needs a reference of its own for DestroyCord to drop
          // later.
          copy.make_tree(CordRep::Ref(cord.as_tree()));
          CordzInfo::MaybeTrackCord(copy, cord, CordzUpdateTracker::kConstructorCord);
          // This may move the vector's storage and leave `cord` dangling, so it has to be the last
          // step that follows any use of `cord`.
          cords.push_back(copy);
        }
        while (cords.size() > 8) {
          // Swapping a random cord to the back lets it be removed cheaply, and makes records leave
          // from all parts of the list, not just from its old end.
          std::swap(cords[rng() % cords.size()], cords.back());
          DestroyCord(cords.back());
          cords.pop_back();
        }
      }
      for (InlineData& cord : cords) DestroyCord(cord);
    });
  }
  for (int t = 0; t < walkers; ++t) {
    threads.emplace_back([&] {
      while (!done.load()) {
        CordzSampleToken token;
        for (const CordzInfo& info : token) {
          CordzStatistics stats = info.GetCordzStatistics();
          records_seen.fetch_add(1, std::memory_order_relaxed);
          // Only flats and B-tree nodes are built here, so the two counts must add up to
          // node_count. A cord with bytes needs at least one flat, its memory cannot be below its
          // size, and a share cannot exceed the whole.
          const size_t flats = stats.node_counts.flat;
          if (stats.size > 0 &&
              (flats == 0 || stats.estimated_memory_usage < stats.size ||
               stats.estimated_fair_share_memory_usage > stats.estimated_memory_usage ||
               stats.node_count != flats + stats.node_counts.btree)) {
            inconsistent = true;
          }
          // Cords start under kConstructorString, and copies are tracked as kConstructorCord, so
          // for a copy this holds only if its record takes over the counts of its source.
          if (stats.update_tracker.Value(CordzUpdateTracker::kConstructorString) < 1 ||
              info.GetStack().size > CordzInfo::kMaxStackDepth) {
            inconsistent = true;
          }
        }
      }
    });
  }
  // Mutators fill the first four slots of `threads`. They are joined before `done` is set, because
  // walkers loop until they see it and would never finish otherwise.
  for (int t = 0; t < mutators; ++t) threads[t].join();
  done = true;
  for (size_t t = mutators; t < threads.size(); ++t) threads[t].join();
  EXPECT_FALSE(inconsistent.load());
  EXPECT_GT(records_seen.load(), 0);
  CordzSampleToken token;
  EXPECT_THAT(Walk(token), IsEmpty());
  // With every cord destroyed and the other tokens gone, the one handle left is `token` itself.
  EXPECT_EQ(1u, CordzHandle::DiagnosticsGetDeleteQueue().size());
}

}  // namespace
