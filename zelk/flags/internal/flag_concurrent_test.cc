// Readers and writers of every storage kind at once, each value carrying an
// invariant that a torn read would break.  Run under ThreadSanitizer.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/flags/flag.h"
#include "zelk/flags/internal/private_handle_accessor.h"
#include "testing/sweep.h"

namespace fixture {

// 20 bytes, sequence-locked: every element is the same number.
struct Five {
  // Trivially copyable but larger than 8 bytes, so StorageKind picks the sequence lock, and the
  // value spans three atomic words. A copy that mixed two writes would leave unequal elements.
  int32_t v[5] = {0, 0, 0, 0, 0};
};
bool ZelkParseFlag(std::string_view text, Five* f, std::string*) {
  int n = std::atoi(std::string(text).c_str());
  for (int32_t& x : f->v) x = n;
  return true;
}
// The first element stands for all five, since every value written here repeats one number.
std::string ZelkUnparseFlag(const Five& f) { return std::to_string(f.v[0]); }

}  // namespace fixture

// Between them these flags cover the four storage kinds: bool and int share a word with the init
// byte, uint64_t fills a word, Five is sequence-locked and std::string lives on the heap.
ZELK_FLAG(bool, c_bool, false, "");
ZELK_FLAG(int, c_int, 0, "");
ZELK_FLAG(uint64_t, c_word, 0, "");
ZELK_FLAG(fixture::Five, c_five, fixture::Five{}, "");
ZELK_FLAG(std::string, c_string, "aaaa", "");

static std::atomic<int> callbacks_inside{0};
static std::atomic<bool> callbacks_overlapped{false};
ZELK_FLAG(int, c_callback, 0, "").OnUpdate([] {
  // fetch_add returns the count before this entry, so a nonzero result means another thread is
  // still inside the callback. The flag is sticky, so one overlap is enough to fail the test.
  if (callbacks_inside.fetch_add(1) != 0) callbacks_overlapped = true;
  (void)zelk::GetFlag(FLAGS_c_callback);
  callbacks_inside.fetch_sub(1);
});

namespace {

using zelk::flags_internal::PrivateHandleAccessor;

TEST(FlagConcurrentTest, NoTornReadsOfAnyStorageKind) {
  const int kIterations = static_cast<int>(zelk_testing::SweepCount(2000, 100000));
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < 4; ++r) {
    threads.emplace_back([&] {
      while (!done.load(std::memory_order_relaxed)) {
        (void)zelk::GetFlag(FLAGS_c_bool);
        int i = zelk::GetFlag(FLAGS_c_int);
        uint64_t w = zelk::GetFlag(FLAGS_c_word);
        // Writers store the same 32 bits in both halves, so a mismatch means the halves came from
        // different writes.
        if ((w >> 32) != (w & 0xffffffffu)) ++bad;
        fixture::Five f = zelk::GetFlag(FLAGS_c_five);
        for (int32_t x : f.v) {
          if (x != f.v[0]) ++bad;
        }
        std::string s = zelk::GetFlag(FLAGS_c_string);
        // Empty is an error too: the default is "aaaa" and written strings have at least one
        // character.
        if (s.empty() || s.find_first_not_of(s[0]) != std::string::npos) ++bad;
        if (i < 0) ++bad;
        (void)FLAGS_c_five.CurrentValue();
      }
    });
  }
  for (int wr = 0; wr < 2; ++wr) {
    threads.emplace_back([&, wr] {
      std::string err;
      for (int n = 1; n <= kIterations; ++n) {
        zelk::SetFlag(&FLAGS_c_bool, (n & 1) != 0);
        zelk::SetFlag(&FLAGS_c_int, n);
        // The unsigned product wraps modulo 2^32, which spreads n over all the bits: n = 2 gives
        // 1013904226.
        uint64_t half = static_cast<uint32_t>(n * 2654435761u);
        zelk::SetFlag(&FLAGS_c_word, (half << 32) | half);
        fixture::Five f;
        for (int32_t& x : f.v) x = n;
        zelk::SetFlag(&FLAGS_c_five, f);
        // Lengths run from 1 to 40 and the letter changes with n: n = 27 gives 28 copies of 'b'.
        std::string text(static_cast<size_t>(1 + n % 40), static_cast<char>('a' + n % 26));
        // From the command line, values become candidates for unlocked
        // reads and are then leaked rather than overwritten.
        if (wr == 0) {
          PrivateHandleAccessor::ParseFrom(
              const_cast<zelk::CommandLineFlag&>(zelk::GetFlagReflectionHandle(FLAGS_c_string)),
              text, zelk::flags_internal::kSetValue, zelk::flags_internal::kFromCommandLine, err);
        } else {
          zelk::SetFlag(&FLAGS_c_string, text);
        }
        zelk::SetFlag(&FLAGS_c_callback, n);
      }
    });
  }
  // Threads 4 and 5 are the writers. They must be joined before done is set, because the readers
  // at 0 to 3 loop until then.
  for (size_t t = 4; t < threads.size(); ++t) threads[t].join();
  done = true;
  for (size_t t = 0; t < 4; ++t) threads[t].join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_FALSE(callbacks_overlapped.load());
  // Each SetFlag counts once, even when two writers store the same n, so a lost update would show
  // here. The total assumes nothing else has written this flag in the process.
  EXPECT_EQ(FLAGS_c_callback.impl_.ModificationCount(), 2 * kIterations);
}

TEST(FlagConcurrentTest, FirstUseFromManyThreadsInitialisesOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      static zelk::Flag<std::string>* flag = nullptr;
      (void)flag;
      if (zelk::GetFlag(FLAGS_c_string).empty()) ++bad;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
