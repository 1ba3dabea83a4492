// Sampling records: tracking and untracking with and without snapshots (and
// who owns the tree reference on each path), derived records and their
// parent data, Lock/Unlock, the decision-driven MaybeTrackCord, and the
// statistics of hand-built trees.

#include "zelk/strings/internal/cordz_info.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zelk/crc/internal/crc_cord_state.h"
#include "zelk/debugging/stacktrace.h"
#include "zelk/strings/internal/cord_internal.h"
#include "zelk/strings/internal/cord_rep_btree.h"
#include "zelk/strings/internal/cord_rep_crc.h"
#include "zelk/strings/internal/cord_rep_flat.h"
#include "zelk/strings/internal/cordz_functions.h"
#include "zelk/strings/internal/cordz_handle.h"
#include "zelk/strings/internal/cordz_statistics.h"
#include "zelk/strings/internal/cordz_update_tracker.h"
#include "zelk/time/clock.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using zelk::cord_internal::CordRep;
using zelk::cord_internal::CordRepBtree;
using zelk::cord_internal::CordRepCrc;
using zelk::cord_internal::CordRepFlat;
using zelk::cord_internal::CordzHandle;
using zelk::cord_internal::CordzInfo;
using zelk::cord_internal::CordzSnapshot;
using zelk::cord_internal::CordzStatistics;
using zelk::cord_internal::CordzUpdateTracker;
using zelk::cord_internal::GetCordzInfo;
using zelk::cord_internal::InlineData;
using zelk::cord_internal::NewExternalRep;
using zelk::cord_internal::NewSubstring;

// Node costs on 32-bit targets, as the memory figures state them; on
// 64-bit ones every pointer and size_t doubles.
constexpr bool k32 = sizeof(void*) == 4;
// These four figures are sums of struct sizes rather than literals, so the expected memory values
// further down hold on both pointer widths. An external node costs one pointer more than its
// struct because the releaser that External() builds captures exactly one pointer.
const size_t kCrcCost = sizeof(CordRepCrc);
const size_t kSubstringCost = sizeof(zelk::cord_internal::CordRepSubstring);
const size_t kBtreeCost = sizeof(CordRepBtree);
const size_t kExternalCost = sizeof(zelk::cord_internal::CordRepExternal) + sizeof(void*);

// Pins the computed costs to literal numbers, so that a layout change shows up here first and not
// as a puzzling mismatch in the tree statistics. On 64-bit targets just the btree and external
// sizes are pinned.
TEST(CordzInfo, NodeCostsOnThisTarget) {
  if (k32) {
    EXPECT_EQ(20u, kCrcCost);
    EXPECT_EQ(20u, kSubstringCost);
    EXPECT_EQ(36u, kBtreeCost);
    EXPECT_EQ(24u, kExternalCost);
  } else {
    EXPECT_EQ(64u, kBtreeCost);
    EXPECT_EQ(40u, kExternalCost);
  }
}

// Returns a node holding one reference, which the caller must hand to a tree or cord or drop with
// Unref. The length is set by hand after the bytes are filled in; it is what the size statistics
// later add up.
CordRepFlat* Flat(size_t length, char fill = 'x') {
  CordRepFlat* flat = CordRepFlat::New(length);
  std::memset(flat->Data(), fill, length);
  flat->length = length;
  return flat;
}

// An external node whose release is visible.
CordRep* External(std::string_view data, std::atomic<int>* released) {
  // The counter must outlive the node, since the releaser writes through the captured pointer.
  // Capturing anything more here would make the node larger and break kExternalCost.
  return NewExternalRep(data, [released] { released->fetch_add(1); });
}

// A tree-form cord holding `rep` (one reference, handed over).
InlineData TreeCord(CordRep* rep) {
  // Returning by value is fine because InlineData is trivially copyable: the tree's reference
  // count stays as it was, and the single reference simply moves along with the bytes.
  InlineData data;
  data.make_tree(rep);
  return data;
}

// The records on the global list, newest first.
std::vector<const CordzInfo*> ListedRecords() {
  // The snapshot has to exist before Head() is called and last for the whole walk, because it
  // keeps records that are removed meanwhile alive. It ends with this function, so a returned
  // pointer may be dereferenced later only if its record is still tracked.
  CordzSnapshot snapshot;
  std::vector<const CordzInfo*> records;
  for (const CordzInfo* info = CordzInfo::Head(snapshot); info != nullptr;
       info = info->Next(snapshot)) {
    records.push_back(info);
  }
  return records;
}

// Compares addresses and never reads through `info`, so tests may pass a pointer to a record that
// has already been destroyed.
bool IsListed(const CordzInfo* info) {
  for (const CordzInfo* listed : ListedRecords()) {
    if (listed == info) return true;
  }
  return false;
}

// Releases a test cord: untracks first (the record may need the tree),
// then drops the cord's reference.
void DestroyCord(InlineData& data) {
  // Untracking leaves the cord's word alone, so as_tree() still works on the next line. With a
  // snapshot alive, untracking takes a new reference to the tree, which is why it must come before
  // the cord's own reference is dropped. The final clear() then discards the stale record address.
  CordzInfo::MaybeUntrackCord(GetCordzInfo(data));
  CordRep::Unref(data.as_tree());
  data.clear();
}

// An unwinder that reports three made-up frames, different for every
// capture, so that copied stacks can be told apart.
std::atomic<uintptr_t> g_capture{0};
// Capture number n yields the values n*16, n*16+1 and n*16+2: the first gives 16, 17, 18 and the
// second 32, 33, 34, so two captures never share a frame. `sizes` and `dropped` may be null, and a
// max_depth below 3 shortens the result.
int FakeUnwinder(void** pcs, int* sizes, int max_depth, int, const void*, int* dropped) {
  const uintptr_t capture = g_capture.fetch_add(1) + 1;
  int depth = max_depth < 3 ? max_depth : 3;
  for (int i = 0; i < depth; ++i) {
    pcs[i] = reinterpret_cast<void*>(capture * 16 + static_cast<uintptr_t>(i));
    if (sizes != nullptr) sizes[i] = 0;
  }
  if (dropped != nullptr) *dropped = 0;
  return depth;
}

// Tied to a scope so that the fake unwinder is also removed when a failed ASSERT leaves the test
// early; otherwise later tests would capture made-up frames.
class ScopedFakeUnwinder {
 public:
  ScopedFakeUnwinder() { zelk::SetStackUnwinder(FakeUnwinder); }
  ~ScopedFakeUnwinder() { zelk::SetStackUnwinder(nullptr); }
};

// Copies the frames out, since a CordzStack merely points into the record's own arrays. The record
// must be alive during the call, but the vector stays valid after it is gone.
std::vector<void*> Frames(zelk::cord_internal::CordzStack stack) {
  return std::vector<void*>(stack.begin(), stack.end());
}

TEST(CordzInfo, TrackStoresTheRecordInTheCordAndListsIt) {
  // Taken before tracking, so that this value and a second reading after it bracket the record's
  // creation time from both sides.
  const zelk::Time before = zelk::Now();
  InlineData data = TreeCord(Flat(100));
  EXPECT_EQ(nullptr, GetCordzInfo(data));
  CordzInfo::TrackCord(data, CordzUpdateTracker::kAppendString, 321);
  CordzInfo* info = GetCordzInfo(data);
  ASSERT_NE(nullptr, info);
  EXPECT_TRUE(data.is_tree());
  // The word holds the record's address plus one. A tree-form cord that is not sampled stores null
  // plus one, that is 1.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(info) + 1, data.cordz_word());
  EXPECT_TRUE(IsListed(info));
  EXPECT_EQ(CordzUpdateTracker::kAppendString, info->method());
  EXPECT_EQ(CordzUpdateTracker::kUnknown, info->parent_method());
  EXPECT_EQ(321, info->sampling_stride());
  EXPECT_EQ(0u, info->GetParentStack().size);
  EXPECT_GE(info->create_time(), before);
  EXPECT_LE(info->create_time(), zelk::Now());
  // Creating the record already counts the method once, although Lock() was never called.
  EXPECT_EQ(1, info->GetCordzStatistics().update_tracker.Value(CordzUpdateTracker::kAppendString));
  // The record holds no reference while tracked.
  EXPECT_EQ(2, data.as_tree()->refcount.Get());

  DestroyCord(data);
  EXPECT_FALSE(IsListed(info));
}

TEST(CordzInfo, NewRecordsGoToTheHeadOfTheList) {
  InlineData a = TreeCord(Flat(20)), b = TreeCord(Flat(20));
  CordzInfo::TrackCord(a, CordzUpdateTracker::kConstructorString, 1);
  CordzInfo::TrackCord(b, CordzUpdateTracker::kConstructorString, 1);
  std::vector<const CordzInfo*> listed = ListedRecords();
  // Guards the two index accesses below. The list is global, so only a lower bound is asked for
  // here, while the final check for an empty list also needs earlier tests to have untracked their
  // records.
  ASSERT_GE(listed.size(), 2u);
  EXPECT_EQ(GetCordzInfo(b), listed[0]);
  EXPECT_EQ(GetCordzInfo(a), listed[1]);
  // Removing the head, then the last record, keeps the links intact.
  DestroyCord(b);
  EXPECT_EQ(GetCordzInfo(a), ListedRecords()[0]);
  DestroyCord(a);
  EXPECT_THAT(ListedRecords(), IsEmpty());
}

// Without a snapshot the record dies at once and the tree stays the cord's
// (with exactly the cord's reference); with one, the record keeps the tree
// alive until the snapshot goes.
TEST(CordzInfo, UntrackOwnsTheTreeOnlyWhileQueued) {
  std::atomic<int> released{0};
  static const char kBytes[] = "external bytes of a sampled cord";
  {
    InlineData data = TreeCord(External(kBytes, &released));
    CordzInfo::TrackCord(data, CordzUpdateTracker::kConstructorString, 1);
    // Untrack() is called directly and the cord's word is not cleared, so `data` still carries the
    // address of a dead record. That is why this block drops the tree with a plain Unref:
    // DestroyCord() would untrack the same record a second time.
    GetCordzInfo(data)->Untrack();
    EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), IsEmpty());
    // The counter reads 2 for a single reference and 4 for two, as the second block shows. Here
    // the cord's reference is the only one left.
    EXPECT_EQ(2, data.as_tree()->refcount.Get());
    EXPECT_EQ(0, released.load());
    CordRep::Unref(data.as_tree());
    EXPECT_EQ(1, released.load());
  }
  {
    InlineData data = TreeCord(External(kBytes, &released));
    CordzInfo::TrackCord(data, CordzUpdateTracker::kConstructorString, 1);
    CordzInfo* info = GetCordzInfo(data);
    // Must be created before Untrack(), as it decides which path is taken: with a snapshot alive
    // the record goes to the delete queue instead of being destroyed at once.
    auto snapshot = std::make_unique<CordzSnapshot>();
    info->Untrack();
    EXPECT_FALSE(IsListed(info));
    // Two references now: the cord's, and the one the record took when it was untracked under the
    // snapshot.
    EXPECT_EQ(4, data.as_tree()->refcount.Get());
    EXPECT_TRUE(snapshot->DiagnosticsHandleIsSafeToInspect(info));
    CordRep::Unref(data.as_tree());  // the cord lets go
    // The count is still the 1 left by the first block. The cord has let go, but the queued
    // record's reference keeps the external node from being released.
    EXPECT_EQ(1, released.load());
    // Still readable through the snapshot.
    CordzStatistics stats = info->GetCordzStatistics();
    // The array's sizeof includes the terminating zero, which the string_view made from it leaves
    // out: 33 - 1 = 32 bytes.
    EXPECT_EQ(sizeof(kBytes) - 1, stats.size);
    EXPECT_EQ(1u, stats.node_counts.external);
    // Ending the last snapshot destroys the queued record, whose destructor drops the final
    // reference to the tree and so runs the releaser a second time. `info` dangles from here on.
    snapshot.reset();
    EXPECT_EQ(2, released.load());
    EXPECT_THAT(CordzHandle::DiagnosticsGetDeleteQueue(), IsEmpty());
  }
}

TEST(CordzInfo, DerivedRecordsCarryTheParentsMethodStackAndStride) {
  ScopedFakeUnwinder unwinder;
  InlineData src = TreeCord(Flat(100));
  CordzInfo::TrackCord(src, CordzUpdateTracker::kConstructorString, 77);
  const CordzInfo* src_info = GetCordzInfo(src);
  ASSERT_EQ(3u, src_info->GetStack().size);

  // The copy shares the source's tree but holds a reference of its own, so each cord can be
  // destroyed independently.
  InlineData copy = TreeCord(CordRep::Ref(src.as_tree()));
  CordzInfo::TrackCord(copy, src, CordzUpdateTracker::kConstructorCord);
  const CordzInfo* copy_info = GetCordzInfo(copy);
  ASSERT_NE(nullptr, copy_info);
  EXPECT_NE(src_info, copy_info);
  EXPECT_EQ(CordzUpdateTracker::kConstructorCord, copy_info->method());
  EXPECT_EQ(CordzUpdateTracker::kConstructorString, copy_info->parent_method());
  // The stride is taken from the source's record; no new sampling decision is made for a derived
  // cord.
  EXPECT_EQ(77, copy_info->sampling_stride());
  EXPECT_THAT(Frames(copy_info->GetParentStack()), ElementsAreArray(Frames(src_info->GetStack())));
  EXPECT_NE(Frames(copy_info->GetStack()), Frames(src_info->GetStack()));
  // The copy's counters start from the source's history.
  CordzStatistics stats = copy_info->GetCordzStatistics();
  EXPECT_EQ(1, stats.update_tracker.Value(CordzUpdateTracker::kConstructorString));
  EXPECT_EQ(1, stats.update_tracker.Value(CordzUpdateTracker::kConstructorCord));

  // A copy of the copy reports the original's method and stack.
  InlineData grandchild = TreeCord(CordRep::Ref(copy.as_tree()));
  // `copy` has parent data of its own, and that takes precedence over its method and stack. The
  // grandchild therefore reports kConstructorString from `src`, not kConstructorCord from `copy`.
  CordzInfo::TrackCord(grandchild, copy, CordzUpdateTracker::kSubCord);
  const CordzInfo* grandchild_info = GetCordzInfo(grandchild);
  EXPECT_EQ(CordzUpdateTracker::kConstructorString, grandchild_info->parent_method());
  EXPECT_THAT(Frames(grandchild_info->GetParentStack()),
              ElementsAreArray(Frames(src_info->GetStack())));

  // Tracking a sampled cord again replaces its record.  (The snapshot keeps
  // the old record's memory from being reused for the new one.)
  auto snapshot = std::make_unique<CordzSnapshot>();
  CordzInfo::TrackCord(grandchild, src, CordzUpdateTracker::kAssignCord);
  // Only the address is compared. With the old record still in the delete queue, its address
  // cannot belong to the new record, so a match could only mean that it was never unlisted.
  EXPECT_FALSE(IsListed(grandchild_info));
  EXPECT_TRUE(IsListed(GetCordzInfo(grandchild)));
  snapshot.reset();
  EXPECT_EQ(CordzUpdateTracker::kAssignCord, GetCordzInfo(grandchild)->method());

  void* frames[CordzInfo::kMaxStackDepth];
  // The record now derives directly from `src` and holds its three frames as parent stack, and
  // these are what gets copied on. A null source writes no frames and returns 0, so `frames` keeps
  // its contents in that call.
  EXPECT_EQ(3u, CordzInfo::FillParentStack(GetCordzInfo(grandchild), frames));
  EXPECT_EQ(src_info->GetStack()[0], frames[0]);
  EXPECT_EQ(0u, CordzInfo::FillParentStack(nullptr, frames));
  EXPECT_EQ(CordzUpdateTracker::kUnknown, CordzInfo::GetParentMethod(nullptr));

  // Three cords hold one reference each to the same tree, so it is freed only by the last of these
  // calls.
  DestroyCord(grandchild);
  DestroyCord(copy);
  DestroyCord(src);
  EXPECT_THAT(ListedRecords(), IsEmpty());
}

TEST(CordzInfo, MaybeTrackCordFollowsTheSource) {
  InlineData sampled = TreeCord(Flat(50));
  CordzInfo::TrackCord(sampled, CordzUpdateTracker::kConstructorString, 5);
  InlineData unsampled = TreeCord(Flat(50));

  // Sampled source: the destination becomes sampled.
  InlineData dst = TreeCord(CordRep::Ref(sampled.as_tree()));
  CordzInfo::MaybeTrackCord(dst, sampled, CordzUpdateTracker::kAssignCord);
  const CordzInfo* dst_info = GetCordzInfo(dst);
  ASSERT_NE(nullptr, dst_info);
  EXPECT_EQ(CordzUpdateTracker::kAssignCord, dst_info->method());

  // Unsampled source: the destination stops being sampled (keeping its tree).
  CordRep* old_tree = dst.as_tree();
  // Swaps the tree but keeps the sampling word, so the record of `dst` still points at the old
  // tree. The old reference may be dropped only after the MaybeTrackCord() call below has
  // untracked that record.
  dst.set_tree(CordRep::Ref(unsampled.as_tree()));
  CordzInfo::MaybeTrackCord(dst, unsampled, CordzUpdateTracker::kAssignCord);
  CordRep::Unref(old_tree);
  EXPECT_EQ(nullptr, GetCordzInfo(dst));
  EXPECT_TRUE(dst.is_tree());
  // The word is back to null plus one: tree form without a record.
  EXPECT_EQ(1u, dst.cordz_word());
  EXPECT_FALSE(IsListed(dst_info));

  // Neither sampled: nothing happens.  An inline destination stays unsampled.
  CordzInfo::MaybeTrackCord(dst, unsampled, CordzUpdateTracker::kAssignCord);
  EXPECT_EQ(nullptr, GetCordzInfo(dst));
  InlineData inline_dst;
  // An inline cord keeps its characters where a tree cord keeps the sampling word, so nothing may
  // be stored there even though the source is sampled. SetCordzInfo() asserts tree form for the
  // same reason.
  CordzInfo::MaybeTrackCordImpl(inline_dst, sampled, CordzUpdateTracker::kSubCord);
  EXPECT_FALSE(inline_dst.is_tree());

  DestroyCord(dst);
  DestroyCord(unsampled);
  DestroyCord(sampled);
}

TEST(CordzInfo, MaybeTrackCordTakesTheSamplingDecision) {
  // The interval is a shared setting, so it is saved here and put back at the end for the tests
  // that follow.
  const int32_t old_mean = zelk::cord_internal::get_cordz_mean_interval();
  // With a mean interval of 1 the very next decision samples the cord, with stride 1. The interval
  // of 0 used further down turns sampling off.
  zelk::cord_internal::set_cordz_mean_interval(1);
  InlineData data = TreeCord(Flat(50));
  CordzInfo::MaybeTrackCord(data, CordzUpdateTracker::kAppendString);
  ASSERT_NE(nullptr, GetCordzInfo(data));
  EXPECT_EQ(1, GetCordzInfo(data)->sampling_stride());
  DestroyCord(data);

  zelk::cord_internal::set_cordz_mean_interval(0);
  data = TreeCord(Flat(50));
  // Repeated many times because a single unsampled call would prove little: sampling with a longer
  // interval would skip most calls too.
  for (int i = 0; i < 1000; ++i) CordzInfo::MaybeTrackCord(data, CordzUpdateTracker::kAppendString);
  EXPECT_EQ(nullptr, GetCordzInfo(data));
  DestroyCord(data);
  zelk::cord_internal::set_cordz_mean_interval(old_mean);
}

TEST(CordzInfo, LockCountsTheMethodAndUnlockUntracksAnEmptiedCord) {
  InlineData data = TreeCord(Flat(40));
  CordzInfo::TrackCord(data, CordzUpdateTracker::kConstructorString, 1);
  CordzInfo* info = GetCordzInfo(data);
  // Follows the order a real mutation needs: lock, install the new tree in the cord, tell the
  // record, and only then release the old tree. Dropping the old tree before SetCordRep() would
  // leave the record pointing at freed memory.
  for (int i = 0; i < 3; ++i) {
    zelk::cord_internal::CordzUpdateScope scope(info, CordzUpdateTracker::kAppendString);
    CordRep* old_tree = data.as_tree();
    CordRep* new_tree = Flat(40 + static_cast<size_t>(i));
    data.set_tree(new_tree);
    scope.SetCordRep(new_tree);
    CordRep::Unref(old_tree);
  }
  {
    zelk::cord_internal::CordzUpdateScope scope(nullptr, CordzUpdateTracker::kFlatten);
    scope.SetCordRep(nullptr);  // unsampled cords: no-ops
  }
  CordzStatistics stats = info->GetCordzStatistics();
  EXPECT_EQ(3, stats.update_tracker.Value(CordzUpdateTracker::kAppendString));
  // The rounds install flats of 40, 41 and 42 bytes, so 42 shows that the record follows the
  // latest tree.
  EXPECT_EQ(42u, stats.size);

  // The cord becomes empty: the record goes when the scope ends.
  {
    zelk::cord_internal::CordzUpdateScope scope(info, CordzUpdateTracker::kRemovePrefix);
    // Setting null only marks the record. It is untracked when the scope's destructor calls
    // Unlock(), and with no snapshot alive it is destroyed there, so `info` may only be compared
    // afterwards.
    scope.SetCordRep(nullptr);
    CordRep::Unref(data.as_tree());
    // Clearing the cord drops its word along with the record's address, so no later DestroyCord()
    // is needed for this cord.
    data.clear();
  }
  EXPECT_FALSE(IsListed(info));
  EXPECT_THAT(ListedRecords(), IsEmpty());
}

// Statistics of one hand-built tree, tracked as a cord.
struct StatsCase {
  const char* name;
  // A plain function pointer, so the builders are lambdas without captures, and each tree is built
  // only when its case runs. The result carries one reference, which StatsOf() takes over.
  CordRep* (*build)();
  size_t size;
  size_t memory;
  // Differs from `memory` when a node has several owners: `memory` charges the full cost on every
  // visit, while this figure divides it among them.
  size_t fair_share;
  size_t nodes;
  CordzStatistics::NodeCounts counts;
};

// Takes pointers to members so that a case names just the counters it expects to be set; the
// others keep the value of a default-constructed NodeCounts.
CordzStatistics::NodeCounts Counts(
    std::initializer_list<std::pair<size_t CordzStatistics::NodeCounts::*, size_t>> fields) {
  CordzStatistics::NodeCounts counts;
  for (const auto& [field, value] : fields) counts.*field = value;
  return counts;
}

using NC = CordzStatistics::NodeCounts;

// Consumes the reference to `root`. The statistics are a value, so they remain usable after the
// cord, its record and possibly the tree are gone.
CordzStatistics StatsOf(CordRep* root) {
  InlineData data = TreeCord(root);
  CordzInfo::TrackCord(data, CordzUpdateTracker::kConstructorString, 1);
  CordzStatistics stats = GetCordzInfo(data)->GetCordzStatistics();
  DestroyCord(data);
  return stats;
}

// Compares field by field so that a failure names the wrong counter. The two unused fields are
// checked against zero directly, as no case can set them.
void ExpectCounts(const NC& want, const NC& got) {
  EXPECT_EQ(want.flat, got.flat);
  EXPECT_EQ(want.flat_64, got.flat_64);
  EXPECT_EQ(want.flat_128, got.flat_128);
  EXPECT_EQ(want.flat_256, got.flat_256);
  EXPECT_EQ(want.flat_512, got.flat_512);
  EXPECT_EQ(want.flat_1k, got.flat_1k);
  EXPECT_EQ(want.external, got.external);
  EXPECT_EQ(want.substring, got.substring);
  EXPECT_EQ(0u, got.unused_0);
  EXPECT_EQ(0u, got.unused_4);
  EXPECT_EQ(want.btree, got.btree);
  EXPECT_EQ(want.crc, got.crc);
}

std::atomic<int> g_ignored_releases{0};

TEST(CordzInfo, StatisticsOfHandBuiltTrees) {
  // Static so that the builder lambdas can use it without a capture, and so that the bytes outlive
  // the external nodes made over them.
  static const std::string external_bytes(1000, 'e');
  // Flat allocation sizes, the same on 32- and 64-bit targets: request
  // 10 -> 32, 50 -> 64, 96 -> 112, 200 -> 216, 450 -> 464, 1000 -> 1024,
  // 4000 -> 4032.
  const StatsCase cases[] = {
      {"flat", [] { return static_cast<CordRep*>(Flat(10)); }, 10, 32, 32, 1,
       Counts({{&NC::flat, 1}, {&NC::flat_64, 1}})},
      {"external", [] { return External(external_bytes, &g_ignored_releases); }, 1000,
       1000 + kExternalCost, 1000 + kExternalCost, 1, Counts({{&NC::external, 1}})},
      {"substring of a flat", [] { return NewSubstring(Flat(450), 100, 300); }, 300,
       kSubstringCost + 464, kSubstringCost + 464, 2,
       Counts({{&NC::substring, 1}, {&NC::flat, 1}, {&NC::flat_512, 1}})},
      {"leaf of every flat bucket",
       [] {
         CordRepBtree* tree = CordRepBtree::New(Flat(50));
         // Together with the first flat the sizes add up to 50 + 96 + 200 + 450 + 1000 + 4000 =
         // 5796, in six flats and one leaf. The allocation of 4032 exceeds 1024, so it counts in
         // `flat` but in none of the size buckets. Append() consumes the tree passed in, so its
         // result must replace the old pointer.
         for (size_t n : {96, 200, 450, 1000, 4000}) tree = CordRepBtree::Append(tree, Flat(n));
         return static_cast<CordRep*>(tree);
       },
       5796, kBtreeCost + 64 + 112 + 216 + 464 + 1024 + 4032,
       kBtreeCost + 64 + 112 + 216 + 464 + 1024 + 4032, 7,
       Counts({{&NC::btree, 1},
               {&NC::flat, 6},
               {&NC::flat_64, 1},
               {&NC::flat_128, 1},
               {&NC::flat_256, 1},
               {&NC::flat_512, 1},
               {&NC::flat_1k, 1}})},
      {"one flat twice in a leaf: full cost each time, half the fair share",
       [] {
         // The flat's two references both end up as edges of the same leaf. It is visited twice: 2
         // * 112 bytes of memory, but 112 / 2 + 112 / 2 = 112 of fair share, and three nodes
         // counted for two distinct ones.
         CordRepFlat* flat = Flat(96);
         CordRepBtree* tree = CordRepBtree::New(CordRep::Ref(flat));
         return static_cast<CordRep*>(CordRepBtree::Append(tree, flat));
       },
       192, kBtreeCost + 2 * 112, kBtreeCost + 112, 3,
       Counts({{&NC::btree, 1}, {&NC::flat, 2}, {&NC::flat_128, 2}})},
      {"CRC over a two-level tree",
       [] {
         // Two leaves under one top node make three btree nodes. With the CRC node, the flat and
         // the external node that gives six, holding 10 + 1000 = 1010 bytes.
         CordRepBtree* left = CordRepBtree::New(Flat(10));
         CordRepBtree* right = CordRepBtree::New(External(external_bytes, &g_ignored_releases));
         CordRep* tree = CordRepBtree::New(left, right);
         return static_cast<CordRep*>(CordRepCrc::New(tree, zelk::crc_internal::CrcCordState()));
       },
       1010, kCrcCost + 3 * kBtreeCost + 32 + 1000 + kExternalCost,
       kCrcCost + 3 * kBtreeCost + 32 + 1000 + kExternalCost, 6,
       Counts({{&NC::crc, 1},
               {&NC::btree, 3},
               {&NC::flat, 1},
               {&NC::flat_64, 1},
               {&NC::external, 1}})},
      {"CRC node of an empty cord",
       [] {
         // A CRC node may have no child. The walk must then stop at the node itself and still
         // count it, with size 0.
         return static_cast<CordRep*>(CordRepCrc::New(nullptr, zelk::crc_internal::CrcCordState()));
       },
       0, kCrcCost, kCrcCost, 1, Counts({{&NC::crc, 1}})},
  };
  for (const StatsCase& c : cases) {
    SCOPED_TRACE(c.name);
    CordzStatistics stats = StatsOf(c.build());
    EXPECT_EQ(c.size, stats.size);
    EXPECT_EQ(c.memory, stats.estimated_memory_usage);
    EXPECT_EQ(c.fair_share, stats.estimated_fair_share_memory_usage);
    EXPECT_EQ(c.nodes, stats.node_count);
    ExpectCounts(c.counts, stats.node_counts);
    EXPECT_EQ(CordzUpdateTracker::kConstructorString, stats.method);
    EXPECT_EQ(CordzUpdateTracker::kUnknown, stats.parent_method);
  }
}

// Fair shares divide by the owners along the path: a root shared with one
// other cord halves everything; a flat also held outside the tree halves
// again below it.  The sum is truncated.
TEST(CordzInfo, FairShareDividesByTheOwnersOnThePath) {
  // The test keeps this reference and gives the tree a second one, so the flat has two owners
  // below the root.
  CordRepFlat* shared_flat = Flat(96);  // 112 bytes
  CordRepBtree* tree = CordRepBtree::New(CordRep::Ref(shared_flat));
  tree = CordRepBtree::Append(tree, Flat(10));  // 32 bytes
  CordRep* other_owner = CordRep::Ref(tree);

  InlineData data = TreeCord(tree);
  CordzInfo::TrackCord(data, CordzUpdateTracker::kConstructorString, 1);
  CordzStatistics stats = GetCordzInfo(data)->GetCordzStatistics();
  EXPECT_EQ(kBtreeCost + 112 + 32, stats.estimated_memory_usage);
  // The root has two owners, so its cost and that of the small flat are halved, and the shared
  // flat gets 1/2 * 1/2 = 1/4. On 64-bit targets this is 32 + 28 + 16 = 76.
  const double fair = kBtreeCost / 2.0 + 112 / 4.0 + 32 / 2.0;
  EXPECT_EQ(static_cast<size_t>(fair), stats.estimated_fair_share_memory_usage);

  // A third owner of the root: thirds, truncated.
  CordRep* third_owner = CordRep::Ref(tree);
  stats = GetCordzInfo(data)->GetCordzStatistics();
  // On 64-bit targets the shares are about 21.33 + 18.67 + 10.67 = 50.67, reported as 50.
  // Truncating each share on its own would give 49, so this case tells the two ways of rounding
  // apart.
  const double thirds = kBtreeCost / 3.0 + 112 / 6.0 + 32 / 3.0;
  EXPECT_EQ(static_cast<size_t>(thirds), stats.estimated_fair_share_memory_usage);

  // The root survives until other_owner is released, which also drops the tree's reference to the
  // shared flat. The last line then frees that flat.
  DestroyCord(data);
  CordRep::Unref(third_owner);
  CordRep::Unref(other_owner);
  CordRep::Unref(shared_flat);
}

TEST(CordzInfo, StatisticsWithoutATree) {
  InlineData data = TreeCord(Flat(10));
  CordzInfo::TrackCord(data, CordzUpdateTracker::kConstructorString, 1);
  CordzInfo* info = GetCordzInfo(data);
  auto snapshot = std::make_unique<CordzSnapshot>();
  // Emptied under a snapshot: the queued record has no tree to report.
  info->Lock(CordzUpdateTracker::kRemoveSuffix);
  info->SetCordRep(nullptr);
  // Unlock() finds the tree set to null and untracks the record. The snapshot makes it wait in the
  // delete queue, which is what allows GetCordzStatistics() to be called on it below.
  info->Unlock();
  // Released directly and not through DestroyCord(), because the cord's word still holds the
  // address of the record that Unlock() has already untracked.
  CordRep::Unref(data.as_tree());
  CordzStatistics stats = info->GetCordzStatistics();
  EXPECT_EQ(0u, stats.size);
  EXPECT_EQ(0u, stats.node_count);
  EXPECT_EQ(0u, stats.estimated_memory_usage);
  EXPECT_EQ(1, stats.update_tracker.Value(CordzUpdateTracker::kRemoveSuffix));
  EXPECT_EQ(CordzUpdateTracker::kConstructorString, stats.method);
  // Destroys the queued record, so it must come after the last use of `info`.
  snapshot.reset();
}

}  // namespace
