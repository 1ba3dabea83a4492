// Sampling seen through Cord: which operations sample a cord and with which
// method, the counts of mutations on sampled cords, every way a cord stops
// being sampled, a random operation sequence that checks each record
// against its cord after every step, and a stress where threads create,
// copy, mutate and destroy sampled cords while others walk sample tokens.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/strings/cord.h"
#include "zelk/strings/internal/cordz_functions.h"
#include "zelk/strings/internal/cordz_info.h"
#include "zelk/strings/internal/cordz_sample_token.h"
#include "zelk/strings/internal/cordz_update_tracker.h"

namespace {

using zelk::Cord;
using zelk::cord_internal::CordzInfo;
using zelk::cord_internal::CordzSampleToken;
using zelk::cord_internal::CordzStatistics;
using zelk::cord_internal::CordzUpdateTracker;
using zelk::cord_internal::InlineData;
using Method = CordzUpdateTracker::MethodIdentifier;

// Sets the mean, and makes this thread's next decision read it (a thread
// that saw sampling disabled otherwise waits 65536 decisions).
class ScopedMeanInterval {
 public:
  // The old mean is read in the initializer, before the body overwrites it, so that scopes can
  // nest.
  explicit ScopedMeanInterval(int32_t mean) : old_(zelk::cord_internal::get_cordz_mean_interval()) {
    zelk::cord_internal::set_cordz_mean_interval(mean);
    zelk::cord_internal::cordz_set_next_sample_for_testing(0);
  }
  // The second reset matters after a scope with mean 0: without it this thread would go on
  // treating sampling as disabled although the old mean is back.
  ~ScopedMeanInterval() {
    zelk::cord_internal::set_cordz_mean_interval(old_);
    zelk::cord_internal::cordz_set_next_sample_for_testing(0);
  }

 private:
  int32_t old_;
};

// The record of a cord, read from its first word.
const CordzInfo* RecordOf(const Cord& cord) {
  static_assert(sizeof(Cord) == sizeof(InlineData), "a cord is its InlineData");
  InlineData data;
  // A plain byte copy that takes no reference. That is harmless because an InlineData does not
  // release its tree when it goes away, as long as `cord` outlives the use of the record.
  std::memcpy(static_cast<void*>(&data), static_cast<const void*>(&cord), sizeof(data));
  return zelk::cord_internal::GetCordzInfo(data);
}

// Counts the records of the whole process, so an exact expectation has to account for every
// sampled cord alive at that point, temporaries included.
size_t ListedCount() {
  CordzSampleToken token;
  size_t n = 0;
  for (const CordzInfo& info : token) {
    static_cast<void>(info);
    ++n;
  }
  return n;
}

// Compares addresses and never reads through `record`, so it may be given the pointer of a record
// that has already been deleted.
bool IsListed(const CordzInfo* record) {
  CordzSampleToken token;
  for (const CordzInfo& info : token) {
    if (&info == record) return true;
  }
  return false;
}

const std::string kBig(3000, 'b');                  // a tree of its own
const std::string kHuge(9000, 'h');                 // several flats
const std::string kSmall = "0123456789abcdefghij";  // 20 bytes: one flat

// The record's view of the cord agrees with the cord.
void ExpectRecordMatches(const Cord& cord) {
  const CordzInfo* record = RecordOf(cord);
  ASSERT_NE(nullptr, record);
  EXPECT_TRUE(IsListed(record));
  EXPECT_EQ(cord.size(), record->GetCordzStatistics().size);
}

TEST(CordzSampledCord, OperationsThatSampleAndTheirMethods) {
  // At mean 1 each sampling decision says yes, so the cases below don't depend on chance.
  ScopedMeanInterval every_cord(1);
  struct Case {
    const char* name;
    std::function<Cord()> make;
    Method method;
  } cases[] = {
      {"construct from a view", [] { return Cord(kBig); }, CordzUpdateTracker::kConstructorString},
      {"construct from a string", [] { return Cord(std::string(kBig)); },
       CordzUpdateTracker::kAssignString},
      {"assign a view",
       [] {
         Cord c;
         c = std::string_view(kBig);
         return c;
       },
       CordzUpdateTracker::kAssignString},
      {"append a view",
       [] {
         Cord c("abc");
         // 3 inline bytes plus 20 make 23, too many to stay inline. The append creates the tree,
         // so it is the append that samples the cord and gives the record its method.
         c.Append(kSmall);
         return c;
       },
       CordzUpdateTracker::kAppendString},
      {"append a large string",
       [] {
         Cord c;
         c.Append(std::string(kBig));
         return c;
       },
       CordzUpdateTracker::kAppendString},
      {"append a cord to an empty cord",
       [] {
         Cord c;
         // The temporary is sampled too, yet the expected parent method is kUnknown: an append
         // starts a new sample and does not inherit the one of its source.
         c.Append(Cord(kBig));
         return c;
       },
       CordzUpdateTracker::kAppendCord},
      {"append an inline cord",
       [] {
         Cord c("0123456789");
         // Both sides are inline with 10 bytes each, and the sum of 20 forces a tree.
         c.Append(Cord("0123456789"));
         return c;
       },
       CordzUpdateTracker::kAppendCord},
      {"prepend a view",
       [] {
         Cord c("abc");
         c.Prepend(kSmall);
         return c;
       },
       CordzUpdateTracker::kPrependString},
      {"prepend a cord",
       [] {
         Cord c("abc");
         c.Prepend(Cord(kBig));
         return c;
       },
       CordzUpdateTracker::kPrependCord},
      {"set a checksum",
       [] {
         Cord c("abc");
         // Even three bytes get a record here, since a cord with a checksum is kept in tree form.
         c.SetExpectedChecksum(7);
         return c;
       },
       CordzUpdateTracker::kSetExpectedChecksum},
      {"read bytes, copied",
       [] {
         Cord src(kHuge);
         Cord::CharIterator it = src.char_begin();
         // `src` and its record are gone once the lambda returns; the result has a record of its
         // own.
         return Cord::AdvanceAndRead(&it, 100);
       },
       CordzUpdateTracker::kCordReader},
      {"read bytes, shared",
       [] {
         Cord src(kHuge);
         Cord::CharIterator it = src.char_begin();
         return Cord::AdvanceAndRead(&it, 5000);
       },
       CordzUpdateTracker::kCordReader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cord cord = c.make();
    const CordzInfo* record = RecordOf(cord);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(c.method, record->method());
    // None of these operations passes on a parent, even where the source cord was sampled.
    EXPECT_EQ(CordzUpdateTracker::kUnknown, record->parent_method());
    EXPECT_EQ(1, record->sampling_stride());
    ExpectRecordMatches(cord);
  }
  // Short cords and external memory are never sampled.
  EXPECT_EQ(nullptr, RecordOf(Cord("short")));
  // 3000 external bytes do form a tree, so it is the kind of construction and not the size that
  // rules out a sample.
  EXPECT_EQ(nullptr, RecordOf(zelk::MakeCordFromExternal(kBig, [] {})));
  // Each `cord` died at the end of its loop pass and the temporaries with their statements, so a
  // count above 0 would mean a record left behind.
  EXPECT_EQ(0u, ListedCount());
}

TEST(CordzSampledCord, DerivedCordsInheritTheSample) {
  ScopedMeanInterval every_cord(1);
  Cord src(kHuge);
  // The lambdas below refer to `src`, which stays alive and sampled through all cases.
  const CordzInfo* src_record = RecordOf(src);
  struct Case {
    const char* name;
    std::function<Cord()> make;
    Method method;
  } cases[] = {
      {"copy", [&] { return Cord(src); }, CordzUpdateTracker::kConstructorCord},
      {"assign",
       [&] {
         // `c` already has a record from its own construction. The assignment must leave it with
         // method kAssignCord and the parent method taken from `src`.
         Cord c(kBig);
         c = src;
         return c;
       },
       CordzUpdateTracker::kAssignCord},
      {"sub-cord", [&] { return src.Subcord(10, 5000); }, CordzUpdateTracker::kSubCord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cord cord = c.make();
    const CordzInfo* record = RecordOf(cord);
    ASSERT_NE(nullptr, record);
    // A derived cord shares tree nodes with its source but never the record.
    EXPECT_NE(src_record, record);
    EXPECT_EQ(c.method, record->method());
    EXPECT_EQ(CordzUpdateTracker::kConstructorString, record->parent_method());
    ExpectRecordMatches(cord);
  }
  // An unsampled source makes an assigned cord unsampled; its old record
  // goes.
  Cord unsampled;
  {
    // Sampling is off only while this cord is built. The mean is 1 again afterwards, so the
    // unsampled results below come from the source and not from a disabled sampler.
    ScopedMeanInterval none(0);
    unsampled = Cord(kBig);
  }
  EXPECT_EQ(nullptr, RecordOf(unsampled));
  Cord cord(kBig);
  // Kept for its address alone: the record may be deleted by the assignment that follows.
  const CordzInfo* old = RecordOf(cord);
  cord = unsampled;
  EXPECT_EQ(nullptr, RecordOf(cord));
  EXPECT_FALSE(IsListed(old));
  EXPECT_EQ(nullptr, RecordOf(Cord(unsampled)));
  // 1000 bytes are too many for an inline cord, so this one is a tree without a record.
  EXPECT_EQ(nullptr, RecordOf(unsampled.Subcord(1, 1000)));
}

TEST(CordzSampledCord, MutationsAreCountedAndTheRecordFollowsTheTree) {
  ScopedMeanInterval every_cord(1);
  struct Case {
    const char* name;
    std::function<void(Cord&)> mutate;
    Method method;
  } cases[] = {
      {"append a view", [](Cord& c) { c.Append(kSmall); }, CordzUpdateTracker::kAppendString},
      {"append a cord", [](Cord& c) { c.Append(Cord(kBig)); }, CordzUpdateTracker::kAppendCord},
      {"append itself", [](Cord& c) { c.Append(c); }, CordzUpdateTracker::kAppendCord},
      {"prepend a view", [](Cord& c) { c.Prepend(kSmall); }, CordzUpdateTracker::kPrependString},
      {"prepend a cord", [](Cord& c) { c.Prepend(Cord(kBig)); }, CordzUpdateTracker::kPrependCord},
      {"remove a prefix", [](Cord& c) { c.RemovePrefix(100); }, CordzUpdateTracker::kRemovePrefix},
      {"remove a suffix", [](Cord& c) { c.RemoveSuffix(100); }, CordzUpdateTracker::kRemoveSuffix},
      {"flatten", [](Cord& c) { c.Flatten(); }, CordzUpdateTracker::kFlatten},
      {"assign a view", [](Cord& c) { c = std::string_view(kBig); },
       CordzUpdateTracker::kAssignString},
      {"assign a string", [](Cord& c) { c = std::string(kHuge); },
       CordzUpdateTracker::kAssignString},
      {"set a checksum", [](Cord& c) { c.SetExpectedChecksum(1); },
       CordzUpdateTracker::kSetExpectedChecksum},
      {"get an append buffer",
       [](Cord& c) {
         zelk::CordBuffer buffer = c.GetAppendBuffer(100);
         c.Append(std::move(buffer));
       },
       CordzUpdateTracker::kGetAppendBuffer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cord cord(kHuge);
    // 9000 + 3000 bytes give a tree of 12000 bytes, large enough for every mutation below to keep
    // it in tree form.
    cord.Append(kBig);
    const CordzInfo* record = RecordOf(cord);
    ASSERT_NE(nullptr, record);
    // The setup has already counted one kAppendString, so the check must compare with the value
    // before the mutation and not with zero.
    const int64_t before = record->GetCordzStatistics().update_tracker.Value(c.method);
    c.mutate(cord);
    // The record must be the same object: a mutation updates the sample and does not start a new
    // one.
    ASSERT_EQ(record, RecordOf(cord));
    EXPECT_GT(record->GetCordzStatistics().update_tracker.Value(c.method), before);
    ExpectRecordMatches(cord);
  }
}

TEST(CordzSampledCord, WaysToStopBeingSampled) {
  ScopedMeanInterval every_cord(1);
  struct Case {
    const char* name;
    std::function<void(Cord&)> end;
    size_t still_listed;  // records of cords the case leaves behind
  } cases[] = {
      {"clear", [](Cord& c) { c.Clear(); }, 0},
      {"remove everything from the front", [](Cord& c) { c.RemovePrefix(c.size()); }, 0},
      {"remove everything from the back", [](Cord& c) { c.RemoveSuffix(c.size()); }, 0},
      {"assign a short view", [](Cord& c) { c = std::string_view("short"); }, 0},
      {"assign an inline cord", [](Cord& c) { c = Cord("short"); }, 0},
      {"move-assign a sampled cord", [](Cord& c) { c = Cord(kBig); }, 1},
      {"move it away", [](Cord& c) { Cord other(std::move(c)); }, 0},
      {"take its only flat as an append buffer",
       [](Cord& c) {
         c = std::string_view(kSmall);  // one flat, 3 bytes to spare
         // Asking for 1 byte fits the spare room, so the buffer takes the flat with its 20 bytes
         // and leaves the cord empty and unsampled.
         zelk::CordBuffer buffer = c.GetAppendBuffer(1, 1);
         EXPECT_EQ(kSmall.size(), buffer.length());
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cord cord(kHuge);
    const CordzInfo* record = RecordOf(cord);
    ASSERT_NE(nullptr, record);
    c.end(cord);
    // Either no record or a different one passes. `record` may be deleted by now and is only
    // compared, not read.
    EXPECT_NE(record, RecordOf(cord));
    // `cord` is still alive here, so the count covers whatever record it has now.
    EXPECT_EQ(c.still_listed, ListedCount());
  }
  {
    // The destructor is the last way out: one record while the cord lives, none after the block.
    Cord cord(kHuge);
    ASSERT_EQ(1u, ListedCount());
  }
  EXPECT_EQ(0u, ListedCount());
}

TEST(CordzSampledCord, NothingIsSampledWhenDisabled) {
  ScopedMeanInterval none(0);
  Cord a(kHuge), b(kBig);
  a.Append(b);
  b.Prepend(kSmall);
  // `a` has 12000 bytes by now, so the full 8000 are available and the sub-cord is a tree as well.
  Cord c = a.Subcord(5, 8000);
  c.SetExpectedChecksum(3);
  EXPECT_EQ(0u, ListedCount());
}

// A random sequence over a few cords at mean 1.  After every step: the bytes
// match a std::string model, every tree-form cord has a listed record whose
// size is the cord's, and nothing else is listed.
TEST(CordzSampledCord, RandomOperationsKeepRecordsInStep) {
  ScopedMeanInterval every_cord(1);
  std::mt19937 rng(static_cast<uint32_t>(zelk_testing::TestSeed()));
  const int steps = static_cast<int>(zelk_testing::SweepCount(3000, 100000));
  constexpr int kCords = 4;
  std::vector<Cord> cords(kCords);
  std::vector<std::string> model(kCords);
  auto piece = [&] {
    static const size_t sizes[] = {1, 10, 16, 100, 511, 512, 3000, 5000};
    // Pieces of 1 or 10 bytes can leave a cord inline, while 5000 bytes make a tree at once, so
    // cords cross between the two forms in both directions.
    return std::string(sizes[rng() % 8], static_cast<char>('a' + rng() % 26));
  };
  for (int step = 0; step < steps; ++step) {
    // i and j may be equal, which covers appending, prepending and assigning a cord to itself.
    const int i = static_cast<int>(rng() % kCords), j = static_cast<int>(rng() % kCords);
    // n can be as large as the size, so the removals below sometimes empty the cord but never ask
    // for more than it has.
    const size_t n = model[i].empty() ? 0 : rng() % (model[i].size() + 1);
    switch (rng() % 12) {
      case 0: {
        std::string p = piece();
        cords[i].Append(p);
        model[i] += p;
        break;
      }
      case 1: {
        std::string p = piece();
        cords[i].Prepend(p);
        model[i] = p + model[i];
        break;
      }
      case 2:
        cords[i].Append(cords[j]);
        model[i] += model[j];
        break;
      case 3:
        cords[i].Prepend(cords[j]);
        model[i] = model[j] + model[i];
        break;
      case 4:
        cords[i] = cords[j];
        model[i] = model[j];
        break;
      case 5:
        cords[i].RemovePrefix(n);
        model[i].erase(0, n);
        break;
      case 6:
        cords[i].RemoveSuffix(n);
        model[i].resize(model[i].size() - n);
        break;
      case 7: {
        // pos + n may run past the end, and both sides must cut off alike: with 10 bytes, pos 8
        // and n 5 give 2 bytes.
        const size_t pos = rng() % (model[i].size() + 1);
        cords[j] = cords[i].Subcord(pos, n);
        model[j] = model[i].substr(pos, n);
        break;
      }
      case 8:
        cords[i].Flatten();
        break;
      case 9:
        // The bytes stay the same, so the model does too, but an inline cord may become a tree and
        // then needs a record.
        cords[i].SetExpectedChecksum(static_cast<uint32_t>(rng()));
        break;
      case 10: {
        std::string p = piece();
        cords[i] = p;
        model[i] = p;
        break;
      }
      case 11:
        if (i != j) {
          cords[i] = std::move(cords[j]);
          model[i] = model[j];
          // The moved-from cord is reset explicitly, so the comparison does not depend on what a
          // move leaves behind.
          cords[j] = Cord();
          model[j].clear();
        }
        break;
    }
    size_t trees = 0;
    for (int k = 0; k < kCords; ++k) {
      ASSERT_EQ(model[k], std::string(cords[k])) << "step " << step;
      const CordzInfo* record = RecordOf(cords[k]);
      // No root means the cord is inline, and then it must not have a record.
      if (zelk::strings_internal::CordTestAccess::Root(cords[k]) == nullptr) {
        ASSERT_EQ(nullptr, record) << "step " << step;
        continue;
      }
      ++trees;
      ASSERT_NE(nullptr, record) << "step " << step;
      ASSERT_EQ(cords[k].size(), record->GetCordzStatistics().size) << "step " << step;
    }
    // More records than trees means one was left behind; fewer means two cords share one or a
    // record is missing from the list.
    ASSERT_EQ(trees, ListedCount()) << "step " << step;
  }
}

// Threads create, copy, mutate and destroy sampled cords while others walk
// tokens and read every record; run under AddressSanitizer and
// ThreadSanitizer.
TEST(CordzSampledCord, ConcurrentCordsAndTokens) {
  ScopedMeanInterval every_cord(1);
  const int rounds = static_cast<int>(zelk_testing::SweepCount(500, 20000));
  std::atomic<bool> done{false};
  std::atomic<long> seen{0};
  std::vector<std::thread> workers, walkers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      std::minstd_rand rng(static_cast<unsigned>(t + 1));
      std::vector<Cord> cords(6);
      // With rounds at 500 a worker does at least 500 steps, and up to 50000 while the walkers
      // have seen fewer than 200 records.
      for (int i = 0; i < rounds || (seen.load() < 200 && i < 100 * rounds); ++i) {
        // Each worker has its own cords, so no Cord object is shared between threads; what they
        // share with the walkers is the record list and the records. `c` and `other` may be the
        // same cord.
        Cord& c = cords[rng() % cords.size()];
        const Cord& other = cords[rng() % cords.size()];
        switch (rng() % 7) {
          case 0:
            c = Cord(kBig);
            break;
          case 1:
            c.Append(kSmall);
            break;
          case 2:
            c.Prepend(other);
            break;
          case 3:
            // Sub-cords of at most 2000 bytes also bring cords that have grown back to a small
            // size.
            c = other.Subcord(rng() % 100, 2000);
            break;
          case 4:
            // The size check keeps the prefix within the cord.
            if (c.size() > 10) c.RemovePrefix(10);
            break;
          case 5:
            c.Flatten();
            break;
          case 6:
            c = other;
            break;
        }
      }
    });
  }
  for (int t = 0; t < 2; ++t) {
    walkers.emplace_back([&] {
      while (!done.load()) {
        // A new token for each pass lets records that left the list be deleted between passes, so
        // deletion also runs against the workers.
        CordzSampleToken token;
        for (const CordzInfo& info : token) {
          CordzStatistics stats = info.GetCordzStatistics();
          if (stats.size > 0 && stats.node_count == 0) ADD_FAILURE() << "empty statistics";
          seen.fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
  }
  // The workers finish first and destroy their cords on the way out; only then may `done` stop the
  // walkers, which loop until it is set.
  for (std::thread& t : workers) t.join();
  done = true;
  for (std::thread& t : walkers) t.join();
  EXPECT_GT(seen.load(), 0);
  // All worker cords and walker tokens are gone, so a remaining record would be one that its cord
  // failed to remove.
  EXPECT_EQ(0u, ListedCount());
}

}  // namespace
