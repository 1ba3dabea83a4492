/*
 * Tests the entropy pool at two levels. A single entry is given a known state, and its output is
 * compared byte for byte with the same state stepped by hand, which pins down how words are
 * consumed. The shared pool is seeded from the operating system, so its tests can check only
 * relations: which entry a thread gets, and that separate draws differ.
 */
#include "zelk/random/internal/entropy_pool.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/random/internal/pool_urbg.h"
#include "zelk/random/internal/randen_slow.h"
#include "zelk/random/seed_sequences.h"

namespace {

using zelk::random_internal::GetEntropyFromRandenPool;
using zelk::random_internal::kRandenPoolSize;
using zelk::random_internal::RandenPoolEntry;
using zelk::random_internal::RandenSlow;
using zelk::random_internal::Span;

// The state an entry starts from, and the same state run through `steps`
// sponge steps by hand.
struct KnownState {
  uint32_t words[64];
  KnownState() {
    for (uint32_t i = 0; i < 64; ++i) words[i] = i * 0x9E3779B9u;
  }
  // Randen picks this same key table, so entry and reference must agree after equal numbers of
  // steps.
  void Step() { RandenSlow::Generate(RandenSlow::GetKeys(), words); }
};

TEST(RandenPoolEntry, ServesWholeWordsAfterASpongeStep) {
  static_assert(sizeof(RandenPoolEntry) == 320, "one entry, 5 cache lines");
  static_assert(alignof(RandenPoolEntry) == 64, "entries never share a line");
  KnownState expected;
  RandenPoolEntry entry;
  entry.Init(Span<const uint32_t>(expected.words, 64));
  EXPECT_EQ(entry.NextWordForTesting(), 64u);

  // The first byte comes from the stepped state, and costs a whole word.
  expected.Step();
  unsigned char one = 0;
  entry.Fill(&one, 1);
  // Byte 16 is the start of word 4; the four capacity words before it are never served.
  EXPECT_EQ(one, reinterpret_cast<const unsigned char*>(expected.words)[16]);
  EXPECT_EQ(entry.NextWordForTesting(), 5u);

  // 241 bytes: the 236 left in this step, then 5 of the next (2 words).
  unsigned char bytes[241];
  entry.Fill(bytes, sizeof(bytes));
  EXPECT_EQ(std::memcmp(bytes, expected.words + 5, 236), 0);
  expected.Step();
  // After a step, serving restarts at word 4 rather than 0, so two words leave the position at 6.
  EXPECT_EQ(std::memcmp(bytes + 236, expected.words + 4, 5), 0);
  EXPECT_EQ(entry.NextWordForTesting(), 6u);
}

TEST(RandenPoolEntry, A241ByteRequestFromAFreshEntryTakesTwoSteps) {
  KnownState expected;
  RandenPoolEntry entry;
  entry.Init(Span<const uint32_t>(expected.words, 64));
  unsigned char bytes[241];
  // One step yields 60 words, or 240 bytes, so the last byte alone forces a second step.
  entry.Fill(bytes, sizeof(bytes));
  expected.Step();
  EXPECT_EQ(std::memcmp(bytes, expected.words + 4, 240), 0);
  expected.Step();
  EXPECT_EQ(bytes[240], reinterpret_cast<const unsigned char*>(expected.words)[16]);
  EXPECT_EQ(entry.NextWordForTesting(), 5u);
}

TEST(RandenPool, ThreadsAreAssignedRoundRobinInArrivalOrder) {
  std::vector<size_t> ids;
  for (size_t i = 0; i < kRandenPoolSize + 1; ++i) {
    // Each thread is joined before the next starts, so arrival order is loop order and ids needs
    // no lock.
    std::thread([&ids] {
      uint32_t word;
      GetEntropyFromRandenPool(&word, sizeof(word));
      ids.push_back(zelk::random_internal::RandenPoolEntryIndexOfThisThread());
    }).join();
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    // Compared relative to ids[0], because threads from earlier tests in the process may already
    // have advanced the arrival count.
    EXPECT_EQ(ids[i], (ids[0] + i) % kRandenPoolSize) << i;
  }
  EXPECT_EQ(ids[kRandenPoolSize], ids[0]) << "the ninth shares the first's entry";
  // A thread keeps its entry.
  const size_t mine = zelk::random_internal::RandenPoolEntryIndexOfThisThread();
  EXPECT_EQ(zelk::random_internal::RandenPoolEntryIndexOfThisThread(), mine);
}

TEST(RandenPool, ConcurrentDrawsNeverRepeatOutput) {
  // Twelve threads on eight entries must share some, so this also exercises the lock inside an
  // entry.
  constexpr int kThreads = 12, kDraws = 500;
  std::vector<std::vector<std::string>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&drawn, t] {
      zelk::random_internal::RandenPool<uint64_t> pool;
      for (int i = 0; i < kDraws; ++i) {
        char chunk[24];
        GetEntropyFromRandenPool(chunk, sizeof(chunk));
        // Each thread appends only to its own element, and the outer vector is not resized while
        // they run.
        drawn[t].emplace_back(chunk, sizeof(chunk));
        (void)pool();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& v : drawn) all.insert(v.begin(), v.end());
  // Chunks are 24 bytes long, so a chance collision among the 6000 is negligible and a smaller set
  // means repeated output.
  EXPECT_EQ(all.size(), size_t{kThreads} * kDraws);
}

TEST(RandenPool, PoolUrbgAndSeedSequence) {
  zelk::random_internal::RandenPool<uint32_t> pool;
  uint32_t a[16] = {}, b[16] = {};
  pool.Fill(Span<uint32_t>(a));
  zelk::random_internal::RandenPoolSeedSeq seq;
  // A uint32_t pointer range is filled in place, without the temporary buffer.
  seq.generate(b, b + 16);
  EXPECT_NE(std::memcmp(a, b, sizeof(a)), 0);
  std::vector<uint64_t> wide(5, 0);
  seq.generate(wide.begin(), wide.end());  // through the word buffer
  // Each element receives one 32-bit word, widened, so its upper half stays zero.
  for (uint64_t w : wide) EXPECT_LE(w, 0xFFFFFFFFu);
}

TEST(MakeSeedSeq, GivesFreshIndependentSequences) {
  zelk::SeedSeq a = zelk::MakeSeedSeq();
  zelk::SeedSeq b = zelk::MakeSeedSeq();
  EXPECT_EQ(a.size(), 8u);
  std::vector<uint32_t> pa(8), pb(8);
  a.param(pa.begin());
  b.param(pb.begin());
  EXPECT_NE(pa, pb);
  std::mt19937 ea(a), eb(b);
  // Different seed words should already show in the first output of each engine.
  EXPECT_NE(ea(), eb());
}

}  // namespace
