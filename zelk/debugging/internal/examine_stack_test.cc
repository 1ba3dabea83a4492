/*
 * Compares the text of stack dumps with lines built by snprintf. The fixture tests install a fake
 * unwinder that fills in fixed addresses and records its arguments in a global, so both the output
 * and the request that DumpStackTrace made can be checked. The other tests pass frames, random
 * values or a filled-in signal context straight to the code under test. Unwinder and hook are
 * process-wide, so the fixture sets them for each test and clears them afterwards.
 */
#include "zelk/debugging/internal/examine_stack.h"

#include <errno.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/debugging/internal/signal_safe_line.h"
#include "zelk/debugging/internal/symbolize.h"
#include "zelk/debugging/stacktrace.h"
#include "zelk/debugging/symbolize.h"

namespace {

using zelk::debugging_internal::DumpPCAndFrameSizesAndStackTrace;
using zelk::debugging_internal::DumpStackTrace;

// Room for "0x" and two hex digits per byte: 2 + 16 = 18 columns with 8-byte pointers, 10 with
// 4-byte ones.
constexpr int kWidth = 2 + 2 * static_cast<int>(sizeof(void*));

void* Pc(uintptr_t v) { return reinterpret_cast<void*>(v); }

// The C library's formatting is the oracle for every line.
template <typename... Args>
std::string Printf(const char* format, Args... args) {
  char buf[2048];
  std::snprintf(buf, sizeof(buf), format, args...);
  return buf;
}

// arg must point to a std::string. Text is appended, so the lines of several writer calls, and of
// several dumps, pile up until the test clears the string.
void Collect(const char* text, void* arg) { static_cast<std::string*>(arg)->append(text); }

// The fake unwinder's frames and what it was asked.
struct Fake {
  int depth = 3;
  // The value -1 is one that no test asks for, so it shows that the unwinder was not called.
  int max_depth = -1, skip_count = -1;
  // Where the caller's frame buffer was. After the dump returns only the address may be used, as
  // the buffer itself is gone.
  void** pcs = nullptr;
  int reported_extra = 0;  // returns depth + this
} fake;

// Stores the smaller of fake.depth and max_depth frames, at 0x401000, 0x401010, 0x401020 and so
// on, and returns that number plus reported_extra. With the default extra of 0 the result is
// honest.
int FakeUnwinder(void** pcs, int* sizes, int max_depth, int skip_count, const void*,
                 int* min_dropped_frames) {
  fake.max_depth = max_depth;
  fake.skip_count = skip_count;
  fake.pcs = pcs;
  const int n = fake.depth < max_depth ? fake.depth : max_depth;
  for (int i = 0; i < n; ++i) {
    pcs[i] = Pc(0x401000 + 0x10 * static_cast<uintptr_t>(i));
    // A caller that wants no frame sizes passes null here.
    if (sizes != nullptr) sizes[i] = 32;
  }
  if (min_dropped_frames != nullptr) *min_dropped_frames = 0;
  return n + fake.reported_extra;
}

class DumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = Fake();
    zelk::SetStackUnwinder(FakeUnwinder);
  }
  void TearDown() override {
    // Both settings outlive the test object; left in place, they would change the dumps of tests
    // that run later.
    zelk::SetStackUnwinder(nullptr);
    zelk::debugging_internal::RegisterDebugStackTraceHook(nullptr);
  }
};

TEST_F(DumpTest, DumpStackTraceLines) {
  for (bool symbolize : {false, true}) {
    std::string out;
    DumpStackTrace(0, 10, symbolize, Collect, &out);
    std::string want;
    for (int i = 0; i < 3; ++i) {
      void* pc = Pc(0x401000 + 0x10 * static_cast<uintptr_t>(i));
      // The symbol column reads "(unknown)" because this build's symbolizer finds no names. No
      // size column is expected, although the fake offers sizes.
      want += symbolize ? Printf("%s@ %*p  %s\n", "    ", kWidth, pc, "(unknown)")
                        : Printf("%s@ %*p\n", "    ", kWidth, pc);
    }
    EXPECT_EQ(out, want) << symbolize;
  }
  // The line shape itself, spelled out: 4 spaces, "@ ", an 18- (or 10-)
  // column address.
  std::string out;
  DumpStackTrace(0, 1, false, Collect, &out);
  // "0x401000" takes 8 columns, so 10 spaces precede it when kWidth is 18.
  EXPECT_EQ(out, "    @ " + std::string(kWidth - 8, ' ') + "0x401000\n");
}

TEST_F(DumpTest, DumpStackTraceSkipsItselfAndTheCapture) {
  std::string out;
  DumpStackTrace(3, 10, false, Collect, &out);
  // 3 asked + 1 for DumpStackTrace + 1 for GetStackTrace.
  EXPECT_EQ(fake.skip_count, 5);
  EXPECT_EQ(fake.max_depth, 10);
}

// Whether a mapping of /proc/self/maps holds p.
bool IsMapped(void* p) {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  // Answering true makes the check for a released mapping fail when the file can't be read,
  // instead of passing without evidence.
  if (maps == nullptr) return true;
  char line[512];
  bool mapped = false;
  const unsigned long long at = reinterpret_cast<uintptr_t>(p);
  while (std::fgets(line, sizeof(line), maps) != nullptr) {
    unsigned long long start, end;
    // The end address that the kernel prints is the first one past the mapping, hence the strict
    // comparison. Text that does not parse as a range is ignored.
    if (std::sscanf(line, "%llx-%llx", &start, &end) == 2 && start <= at && at < end) {
      mapped = true;
    }
  }
  std::fclose(maps);
  return mapped;
}

TEST_F(DumpTest, MoreThan64FramesUseAMappingThatIsReleased) {
  fake.depth = 100;
  std::string out;
  DumpStackTrace(0, 100, false, Collect, &out);
  EXPECT_EQ(fake.max_depth, 100);
  ASSERT_NE(fake.pcs, nullptr);
  // Looks up the address only; reading through the pointer would fault once the pages are gone.
  EXPECT_FALSE(IsMapped(fake.pcs));  // unmapped again
  size_t lines = 0;
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(lines, 100u);

  // 64 or fewer: the buffer on the stack, still mapped afterwards.
  DumpStackTrace(0, 64, false, Collect, &out);
  EXPECT_EQ(fake.max_depth, 64);
  // The buffer's lifetime is over, but its address still lies in the thread's stack mapping, which
  // tells it apart from a mapped buffer.
  EXPECT_TRUE(IsMapped(fake.pcs));
}

// The fake stores 2 frames and returns 1002. Exactly two lines must come out, since trusting the
// returned count would read past the frame buffer.
TEST_F(DumpTest, AnUnwinderReportingMoreThanItStoredIsClamped) {
  fake.depth = 2;
  fake.reported_extra = 1000;
  std::string out;
  DumpStackTrace(0, 2, false, Collect, &out);
  EXPECT_EQ(out, Printf("    @ %*p\n    @ %*p\n", kWidth, Pc(0x401000), kWidth, Pc(0x401010)));
}

// A depth of -1 means that the hook has not run, which a real depth of 0 must not be confused
// with.
struct HookCall {
  int calls = 0;
  int depth = -1;
  void* first = nullptr;
} hook_call;

void Hook(void* const stack[], int depth, zelk::debugging_internal::OutputWriter* writer,
          void* arg) {
  ++hook_call.calls;
  hook_call.depth = depth;
  hook_call.first = depth > 0 ? stack[0] : nullptr;
  // Going through the same writer puts this text in the same string as the frame lines, so its
  // position there shows the order of the calls.
  writer("hook\n", arg);
}

TEST_F(DumpTest, DebugHookRunsAfterTheLines) {
  zelk::debugging_internal::RegisterDebugStackTraceHook(Hook);
  EXPECT_EQ(zelk::debugging_internal::GetDebugStackTraceHook(), Hook);
  hook_call = HookCall();
  std::string out;
  DumpStackTrace(0, 10, false, Collect, &out);
  EXPECT_EQ(hook_call.calls, 1);
  EXPECT_EQ(hook_call.depth, 3);
  EXPECT_EQ(hook_call.first, Pc(0x401000));
  EXPECT_EQ(out.substr(out.size() - 5), "hook\n");

  // Without an unwinder: no lines, but the hook still runs, with depth 0.
  zelk::SetStackUnwinder(nullptr);
  hook_call = HookCall();
  out.clear();
  DumpStackTrace(0, 10, true, Collect, &out);
  EXPECT_EQ(out, "hook\n");
  EXPECT_EQ(hook_call.depth, 0);
}

TEST(DumpPCAndFrameSizes, EveryLineForm) {
  void* stack[] = {Pc(0x7000), Pc(0x7010), Pc(0x7020)};
  // One size that is printed and two, zero and negative, that must both read "(unknown)".
  int sizes[] = {64, 0, -1};
  struct Case {
    void* pc;
    int dropped;
    bool symbolize;
  };
  for (const Case& c :
       {Case{Pc(0xabc), 0, false}, Case{Pc(0xabc), 0, true}, Case{nullptr, 5, false},
        Case{nullptr, 1, true}, Case{Pc(0xabc), -2, true}}) {
    std::string out;
    DumpPCAndFrameSizesAndStackTrace(c.pc, stack, sizes, 3, c.dropped, c.symbolize, Collect, &out);
    std::string want;
    if (c.pc != nullptr) {
      // The first "(unknown)" is the frame size, which a lone program counter never has; the
      // second is the symbol.
      want += c.symbolize ? Printf("%s@ %*p  (unknown)  %s\n", "PC: ", kWidth, c.pc, "(unknown)")
                          : Printf("%s@ %*p  (unknown)\n", "PC: ", kWidth, c.pc);
    }
    for (int i = 0; i < 3; ++i) {
      if (sizes[i] > 0) {
        // Nine columns is the length of "(unknown)", so lines with and without a known size stay
        // aligned.
        want += c.symbolize
                    ? Printf("%s@ %*p  %9d  %s\n", "    ", kWidth, stack[i], sizes[i], "(unknown)")
                    : Printf("%s@ %*p  %9d\n", "    ", kWidth, stack[i], sizes[i]);
      } else {
        want += c.symbolize
                    ? Printf("%s@ %*p  (unknown)  %s\n", "    ", kWidth, stack[i], "(unknown)")
                    : Printf("%s@ %*p  (unknown)\n", "    ", kWidth, stack[i]);
      }
    }
    // Of the cases above, 5 and 1 give this line, while 0 and -2 must not.
    if (c.dropped > 0) {
      want += Printf("    @ ... and at least %d more frames\n", c.dropped);
    }
    EXPECT_EQ(out, want);
  }
  // The first line spelled out.
  std::string out;
  // Depth 0 leaves just the PC line. "0x1234" takes 6 columns, so 12 spaces fill a field of 18.
  DumpPCAndFrameSizesAndStackTrace(Pc(0x1234), stack, sizes, 0, 0, false, Collect, &out);
  EXPECT_EQ(out, "PC: @ " + std::string(kWidth - 6, ' ') + "0x1234  (unknown)\n");
}

// The line builder against snprintf: conversions, widths and cutting.
TEST(SignalSafeLine, MatchesSnprintf) {
  std::mt19937_64 rng(zelk_testing::TestSeed());
  const long long rounds = zelk_testing::SweepCount(20000, 2000000);
  const long long specials[] = {0,         1,         -1,        9,       10,     -10,
                                123456789, LLONG_MIN, LLONG_MAX, INT_MIN, INT_MAX};
  for (long long r = 0; r < rounds; ++r) {
    // Sizes run from 1 to 48, within the 64-byte arrays. Size 1 leaves room for the terminator
    // alone, and many others cut the line partway.
    const size_t size = 1 + rng() % 48;
    const int width = static_cast<int>(rng() % 24);
    // A random shift spreads the values over all magnitudes; unshifted ones would nearly all have
    // the full number of digits. Every seventh round uses null, which the GNU C library prints as
    // "(nil)".
    uintptr_t p = static_cast<uintptr_t>(rng() >> (rng() % 64));
    if (r % 7 == 0) p = 0;
    long long v = static_cast<long long>(rng()) >> (rng() % 64);
    // Every fifth round takes the next special value: r = 35 gives index 7, LLONG_MIN, whose
    // magnitude does not fit in a long long.
    if (r % 5 == 0) v = specials[static_cast<size_t>(r / 5) % 11];
    char want[64], got[64];
    std::snprintf(want, size, "ab%*p|%*lld|%lld", width, Pc(p), width, v, v);
    zelk::debugging_internal::SignalSafeLine line(got, size);
    line.Append("ab")
        .AppendPointer(Pc(p), width)
        .Append("|")
        .AppendInt(v, width)
        .Append("|")
        .AppendInt(v);
    ASSERT_STREQ(got, want) << size << " " << width << " " << p << " " << v;
    // Compared with the length of the text kept, not with snprintf's return value, which counts
    // what an uncut line would have needed.
    ASSERT_EQ(line.size(), std::strlen(want));
  }
}

TEST(GetProgramCounter, ReadsTheContextsProgramCounter) {
  EXPECT_EQ(zelk::debugging_internal::GetProgramCounter(nullptr), nullptr);
  ucontext_t context;
  std::memset(&context, 0, sizeof(context));
  const uintptr_t pc = 0x12345678;
#if defined(__x86_64__)
  context.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(pc);
#elif defined(__i386__)
  context.uc_mcontext.gregs[REG_EIP] = static_cast<greg_t>(pc);
#elif defined(__arm__)
  context.uc_mcontext.arm_pc = pc;
#elif defined(__aarch64__)
  context.uc_mcontext.pc = pc;
#else
  // Skipping returns from the test, so the comparison below runs only where a branch above has set
  // the register.
  GTEST_SKIP() << "no program counter for this machine";
#endif
  EXPECT_EQ(zelk::debugging_internal::GetProgramCounter(&context), Pc(pc));
}

TEST(Symbolizer, FindsNothingInThisBuild) {
  zelk::InitializeSymbolizer("prog");
  char out[64] = "untouched";
  // Even the address of a real function in this program gets no name.
  EXPECT_FALSE(zelk::Symbolize(reinterpret_cast<const void*>(&Collect), out, sizeof(out)));
  namespace di = zelk::debugging_internal;
  EXPECT_EQ(di::InstallSymbolDecorator([](const di::SymbolDecoratorArgs*) {}, nullptr), -1);
  EXPECT_FALSE(di::RemoveSymbolDecorator(0));
  EXPECT_FALSE(di::RemoveAllSymbolDecorators());
  EXPECT_FALSE(di::RegisterFileMappingHint(out, out + 1, 0, "file"));
  // Passed by address, because GetFileMappingHint may narrow the range that its caller hands in.
  const void* start = out;
  const void* end = out + 1;
  uint64_t offset = 0;
  const char* file = nullptr;
  EXPECT_FALSE(di::GetFileMappingHint(&start, &end, &offset, &file));
}

}  // namespace
