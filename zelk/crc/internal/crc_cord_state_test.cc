#include "zelk/crc/internal/crc_cord_state.h"

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/crc/crc32c.h"

namespace {

using zelk::ComputeCrc32c;
using zelk::crc32c_t;
using zelk::crc_internal::CrcCordState;
using PrefixCrc = CrcCordState::PrefixCrc;

// The state of "abcdef" kept as two chunks, with "abc" dropped.
CrcCordState DefAfterDroppingAbc() {
  CrcCordState state;
  CrcCordState::Rep* rep = state.mutable_rep();
  rep->prefix_crc.emplace_back(3, ComputeCrc32c("abc"));
  rep->prefix_crc.emplace_back(6, ComputeCrc32c("abcdef"));
  rep->removed_prefix = PrefixCrc(3, ComputeCrc32c("abc"));
  return state;
}

TEST(CrcCordState, Empty) {
  CrcCordState state;
  EXPECT_EQ(state.Checksum(), crc32c_t{0});
  EXPECT_EQ(state.NumChunks(), 0u);
  EXPECT_TRUE(state.IsNormalized());
  state.Normalize();
  EXPECT_EQ(state.NumChunks(), 0u);
}

TEST(CrcCordState, RemovedPrefixAndNormalize) {
  CrcCordState state = DefAfterDroppingAbc();
  EXPECT_FALSE(state.IsNormalized());
  EXPECT_EQ(state.Checksum(), ComputeCrc32c("def"));
  EXPECT_EQ(state.NormalizedPrefixCrcAtNthChunk(0), PrefixCrc(0, crc32c_t{0}));
  EXPECT_EQ(state.NormalizedPrefixCrcAtNthChunk(1), PrefixCrc(3, ComputeCrc32c("def")));

  state.Normalize();
  EXPECT_TRUE(state.IsNormalized());
  EXPECT_EQ(state.rep().removed_prefix, PrefixCrc(0, crc32c_t{0}));
  ASSERT_EQ(state.NumChunks(), 2u);
  EXPECT_EQ(state.rep().prefix_crc[0], PrefixCrc(0, crc32c_t{0}));
  EXPECT_EQ(state.rep().prefix_crc[1], PrefixCrc(3, ComputeCrc32c("def")));
  EXPECT_EQ(state.Checksum(), ComputeCrc32c("def"));
}

// Random data in random chunks with a random dropped prefix: every
// normalised entry is the checksum of the bytes after the prefix.
TEST(CrcCordState, NormalizedEntriesMatchTheData) {
  std::mt19937_64 rng(42);
  for (int round = 0; round < 50; ++round) {
    std::string data(1 + rng() % 3000, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    const std::string_view view(data);
    CrcCordState state;
    CrcCordState::Rep* rep = state.mutable_rep();
    for (size_t end = 0; end < data.size();) {
      end = std::min<size_t>(data.size(), end + 1 + rng() % 500);
      rep->prefix_crc.emplace_back(end, ComputeCrc32c(view.substr(0, end)));
    }
    const size_t dropped = rng() % rep->prefix_crc.back().length;
    rep->removed_prefix = PrefixCrc(dropped, ComputeCrc32c(view.substr(0, dropped)));

    EXPECT_EQ(state.Checksum(), ComputeCrc32c(view.substr(dropped)));
    std::vector<PrefixCrc> normalized;
    for (size_t i = 0; i < state.NumChunks(); ++i) {
      const size_t end = state.rep().prefix_crc[i].length;
      const PrefixCrc entry = state.NormalizedPrefixCrcAtNthChunk(i);
      if (end < dropped) {
        // Ends inside the dropped prefix: the empty prefix, not a wrapped
        // length.
        EXPECT_EQ(entry, PrefixCrc(0, crc32c_t{0}));
        continue;
      }
      EXPECT_EQ(entry,
                PrefixCrc(end - dropped, ComputeCrc32c(view.substr(dropped, end - dropped))));
      normalized.push_back(entry);
    }
    state.Normalize();
    EXPECT_EQ(state.Checksum(), ComputeCrc32c(view.substr(dropped)));
    // Entries that ended inside the dropped prefix are gone.
    const std::vector<PrefixCrc> after(state.rep().prefix_crc.begin(),
                                       state.rep().prefix_crc.end());
    EXPECT_EQ(after, normalized);
  }
}

// A removed prefix longer than every entry leaves no data: the checksum is
// that of empty data, and normalising drops every entry.
TEST(CrcCordState, RemovedPrefixBeyondTheLastEntry) {
  CrcCordState state;
  CrcCordState::Rep* rep = state.mutable_rep();
  rep->prefix_crc.emplace_back(2, ComputeCrc32c("ab"));
  rep->prefix_crc.emplace_back(3, ComputeCrc32c("abc"));
  rep->removed_prefix = PrefixCrc(5, ComputeCrc32c("abcde"));
  EXPECT_EQ(state.Checksum(), crc32c_t{0});
  EXPECT_EQ(state.NormalizedPrefixCrcAtNthChunk(0), PrefixCrc(0, crc32c_t{0}));
  EXPECT_EQ(state.NormalizedPrefixCrcAtNthChunk(1), PrefixCrc(0, crc32c_t{0}));
  state.Normalize();
  EXPECT_EQ(state.NumChunks(), 0u);
  EXPECT_EQ(state.Checksum(), crc32c_t{0});
}

TEST(CrcCordState, CopiesShareUntilModified) {
  CrcCordState original = DefAfterDroppingAbc();
  CrcCordState copy = original;
  EXPECT_EQ(&copy.rep(), &original.rep());  // no copy of the queue

  copy.Normalize();
  EXPECT_NE(&copy.rep(), &original.rep());
  EXPECT_FALSE(original.IsNormalized());
  EXPECT_EQ(original.rep().prefix_crc[1], PrefixCrc(6, ComputeCrc32c("abcdef")));
  EXPECT_EQ(copy.Checksum(), original.Checksum());

  // Once unshared, modification happens in place.
  const CrcCordState::Rep* before = &copy.rep();
  EXPECT_EQ(copy.mutable_rep(), before);

  CrcCordState assigned;
  assigned = original;
  EXPECT_EQ(&assigned.rep(), &original.rep());
  const CrcCordState& self = assigned;
  assigned = self;  // self-assignment keeps the state
  EXPECT_EQ(assigned.Checksum(), ComputeCrc32c("def"));
}

TEST(CrcCordState, MovesLeaveAnEmptyState) {
  CrcCordState source = DefAfterDroppingAbc();
  const CrcCordState::Rep* rep = &source.rep();
  CrcCordState moved(std::move(source));
  EXPECT_EQ(&moved.rep(), rep);
  EXPECT_EQ(source.NumChunks(), 0u);
  EXPECT_EQ(source.Checksum(), crc32c_t{0});
  source.mutable_rep()->prefix_crc.emplace_back(1, ComputeCrc32c("x"));
  EXPECT_EQ(source.Checksum(), ComputeCrc32c("x"));

  CrcCordState target;
  target = std::move(moved);
  EXPECT_EQ(&target.rep(), rep);
  EXPECT_EQ(moved.NumChunks(), 0u);

  // A self-move keeps the state.
  CrcCordState& alias = target;
  target = std::move(alias);
  EXPECT_EQ(&target.rep(), rep);
  EXPECT_EQ(target.Checksum(), ComputeCrc32c("def"));
}

// Move assignment gives up the target's old record: once the target has
// been overwritten, the other owner of that record holds it alone again and
// modifies it in place.
TEST(CrcCordState, MoveAssignmentReleasesTheOldState) {
  CrcCordState owner = DefAfterDroppingAbc();
  CrcCordState target = owner;
  const CrcCordState::Rep* shared = &owner.rep();
  target = CrcCordState();
  EXPECT_EQ(owner.mutable_rep(), shared);
  EXPECT_EQ(target.NumChunks(), 0u);
}

TEST(CrcCordState, Poison) {
  CrcCordState empty;
  empty.Poison();
  ASSERT_EQ(empty.NumChunks(), 1u);
  EXPECT_EQ(empty.rep().prefix_crc[0], PrefixCrc(0, crc32c_t{1}));
  EXPECT_NE(empty.Checksum(), ComputeCrc32c(""));

  CrcCordState state = DefAfterDroppingAbc();
  CrcCordState copy = state;
  state.Poison();
  ASSERT_EQ(state.NumChunks(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(state.rep().prefix_crc[i].length, copy.rep().prefix_crc[i].length);
    EXPECT_EQ(state.rep().prefix_crc[i].crc,
              zelk::crc_internal::ScrambleCrc32c(copy.rep().prefix_crc[i].crc));
  }
  EXPECT_NE(state.Checksum(), ComputeCrc32c("def"));
  EXPECT_EQ(copy.Checksum(), ComputeCrc32c("def"));  // the copy is untouched
}

// Copies handed to other threads are read and dropped concurrently while
// this thread modifies its own copy.
TEST(CrcCordState, SharedAcrossThreads) {
  const CrcCordState state = DefAfterDroppingAbc();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([copy = state]() mutable {
      for (int i = 0; i < 2000; ++i) {
        CrcCordState again = copy;
        EXPECT_EQ(again.Checksum(), ComputeCrc32c("def"));
        if (i % 500 == 0) again.Normalize();
        CrcCordState moved = std::move(again);
      }
    });
  }
  CrcCordState mine = state;
  mine.Normalize();
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mine.Checksum(), ComputeCrc32c("def"));
  EXPECT_FALSE(state.IsNormalized());
}

}  // namespace
