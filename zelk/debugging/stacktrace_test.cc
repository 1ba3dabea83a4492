/*
 * Runs the public and internal capture functions with no unwinder, with fake ones that record or
 * publish data, and with a real one built on _Unwind_Backtrace(). A table of adapters gives the
 * captures one signature, so the same checks cover them all. The installed unwinder is
 * process-wide, so the fixture removes it after each test. The last test compares real traces
 * taken at different skip counts from a fixed chain of calls.
 */
#include "zelk/debugging/stacktrace.h"

#include <unwind.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

// A fake unwinder: records what it was given and writes recognisable frames.
struct Call {
  void** pcs;
  int* sizes;
  int max_depth;
  int skip_count;
  const void* uc;
  int* min_dropped_frames;
};
// An unwinder is a plain function pointer with no argument for user data, so the record has to be
// a global.
Call last_call;
// Lies between the smallest and largest depths tested, so one value covers both truncated and
// roomy buffers.
int fake_depth = 5;

// Writes at most max_depth entries but returns fake_depth even when that is larger. With max_depth
// 2 it writes 2 and returns 5, so a capture must not take the result as the number of entries
// written.
int FakeUnwinder(void** pcs, int* sizes, int max_depth, int skip_count, const void* uc,
                 int* min_dropped_frames) {
  last_call = {pcs, sizes, max_depth, skip_count, uc, min_dropped_frames};
  const int n = fake_depth < max_depth ? fake_depth : max_depth;
  for (int i = 0; i < n; ++i) {
    pcs[i] = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + i));
    if (sizes != nullptr) sizes[i] = 16 * (i + 1);
  }
  if (min_dropped_frames != nullptr) *min_dropped_frames = 7;
  return fake_depth;
}

class StackTrace : public ::testing::Test {
 protected:
  // Runs even when an assertion ends the test early, so no later test captures through a leftover
  // unwinder.
  ~StackTrace() override { zelk::SetStackUnwinder(nullptr); }
};

// Every capture function, called with the same arguments.
struct Capture {
  const char* name;
  // Which of the optional arguments the function takes. The adapter drops the others, and the
  // tests then expect those buffers to stay untouched.
  bool has_sizes, has_frames, has_context;
  std::function<int(void**, uintptr_t*, int*, int, int, const void*, int*)> call;
};
const Capture kCaptures[] = {
    {"GetStackTrace", false, false, false,
     [](void** r, uintptr_t*, int*, int d, int s, const void*, int*) {
       return zelk::GetStackTrace(r, d, s);
     }},
    {"GetStackTraceWithContext", false, false, true,
     [](void** r, uintptr_t*, int*, int d, int s, const void* uc, int* m) {
       return zelk::GetStackTraceWithContext(r, d, s, uc, m);
     }},
    {"GetStackFrames", true, false, false,
     [](void** r, uintptr_t*, int* z, int d, int s, const void*, int*) {
       return zelk::GetStackFrames(r, z, d, s);
     }},
    {"GetStackFramesWithContext", true, false, true,
     [](void** r, uintptr_t*, int* z, int d, int s, const void* uc, int* m) {
       return zelk::GetStackFramesWithContext(r, z, d, s, uc, m);
     }},
    {"internal_stacktrace::GetStackFrames", true, true, false,
     [](void** r, uintptr_t* f, int* z, int d, int s, const void*, int*) {
       return zelk::internal_stacktrace::GetStackFrames(r, f, z, d, s);
     }},
    {"internal_stacktrace::GetStackFramesWithContext", true, true, true,
     [](void** r, uintptr_t* f, int* z, int d, int s, const void* uc, int* m) {
       return zelk::internal_stacktrace::GetStackFramesWithContext(r, f, z, d, s, uc, m);
     }},
};

TEST_F(StackTrace, WithoutAnUnwinderNoFrames) {
  EXPECT_FALSE(zelk::debugging_internal::StackTraceWorksForTest());
  for (const Capture& c : kCaptures) {
    SCOPED_TRACE(c.name);
    void* pcs[4] = {};
    uintptr_t frames[4] = {1, 1, 1, 1};
    int sizes[4] = {-1, -1, -1, -1};
    int dropped = -1;
    EXPECT_EQ(c.call(pcs, frames, sizes, 4, 0, nullptr, &dropped), 0);
    // Captures without a context pass a null min_dropped_frames, so the caller's -1 survives; the
    // others let the built-in unwinder write 0.
    EXPECT_EQ(dropped, c.has_context ? 0 : -1);
    EXPECT_EQ(pcs[0], nullptr);
    EXPECT_EQ(sizes[0], -1);
  }
  int dropped = -1;
  // Null buffers are fine here because the built-in unwinder writes nothing but the dropped count.
  EXPECT_EQ(zelk::DefaultStackUnwinder(nullptr, nullptr, 8, 0, nullptr, &dropped), 0);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(zelk::DefaultStackUnwinder(nullptr, nullptr, 8, 0, nullptr, nullptr), 0);
}

TEST_F(StackTrace, InstalledUnwinderGetsTheArgumentsAndOneMoreSkip) {
  zelk::SetStackUnwinder(FakeUnwinder);
  // Only its address matters: it stands for a signal context, and the fake unwinder does not read
  // through it.
  const int marker = 0;
  for (const Capture& c : kCaptures) {
    for (int skip : {0, 3}) {
      // Against 5 fake frames these depths truncate, fit exactly and leave room.
      for (int depth : {2, 5, 8}) {
        SCOPED_TRACE(std::string(c.name) + " skip " + std::to_string(skip) + " depth " +
                     std::to_string(depth));
        void* pcs[8] = {};
        uintptr_t frames[8];
        // A non-zero fill, so that zeroed frame pointers can be told from untouched ones.
        std::memset(frames, 0xab, sizeof(frames));
        int sizes[8] = {};
        int dropped = -1;
        // Cleared so that the record of an earlier capture cannot satisfy the checks below.
        last_call = {};
        const int n = c.call(pcs, frames, sizes, depth, skip, &marker, &dropped);
        EXPECT_EQ(n, fake_depth);  // returned unchanged
        EXPECT_EQ(last_call.pcs, pcs);
        EXPECT_EQ(last_call.sizes, c.has_sizes ? sizes : nullptr);
        EXPECT_EQ(last_call.max_depth, depth);
        EXPECT_EQ(last_call.skip_count, skip + 1);
        EXPECT_EQ(last_call.uc, c.has_context ? &marker : nullptr);
        EXPECT_EQ(last_call.min_dropped_frames, c.has_context ? &dropped : nullptr);
        EXPECT_EQ(dropped, c.has_context ? 7 : -1);
        const int written = n < depth ? n : depth;
        // With 5 entries written, the last ones are pcs[4] = 0x1004 and sizes[4] = 80.
        EXPECT_EQ(pcs[written - 1], reinterpret_cast<void*>(uintptr_t{0x1000} + written - 1));
        EXPECT_EQ(sizes[written - 1], c.has_sizes ? 16 * written : 0);
        // Frame pointers: zeroed for what was written, nothing beyond it.
        for (int i = 0; i < 8 && c.has_frames; ++i) {
          EXPECT_EQ(frames[i], i < written ? 0 : frames[7]) << i;
        }
      }
    }
  }
  // Null removes it again.
  zelk::SetStackUnwinder(nullptr);
  void* pcs[4];
  EXPECT_EQ(zelk::GetStackTrace(pcs, 4, 0), 0);
}

TEST_F(StackTrace, InstalledUnwinderMayDelegate) {
  // A lambda without captures converts to the function pointer. Delegating does not recurse, since
  // the built-in unwinder does not consult the installed one.
  zelk::SetStackUnwinder(
      [](void** pcs, int* sizes, int max_depth, int skip, const void* uc, int* dropped) {
        return zelk::DefaultStackUnwinder(pcs, sizes, max_depth, skip, uc, dropped);
      });
  void* pcs[4];
  int dropped = -1;
  EXPECT_EQ(zelk::GetStackTraceWithContext(pcs, 4, 0, nullptr, &dropped), 0);
  EXPECT_EQ(dropped, 0);
}

// An unwinder installed by one thread sees, in every capturing thread, what
// its installer wrote before installing it.
int installer_data = 0;
int DataReadingUnwinder(void** pcs, int*, int max_depth, int, const void*, int*) {
  if (max_depth > 0) pcs[0] = reinterpret_cast<void*>(static_cast<intptr_t>(installer_data));
  return 1;
}

TEST_F(StackTrace, InstallPublishesToCapturingThreads) {
  std::vector<std::thread> capturers;
  for (int t = 0; t < 4; ++t) {
    capturers.emplace_back([] {
      // Captures return 0 until the unwinder is installed. The acquire load that finds it also
      // makes the installer's earlier write visible, so the first non-zero result must already
      // carry 42.
      void* pc = nullptr;
      while (zelk::GetStackTrace(&pc, 1, 0) == 0) std::this_thread::yield();
      EXPECT_EQ(pc, reinterpret_cast<void*>(intptr_t{42}));
    });
  }
  // This plain write must come before the install, whose release store publishes it. In the other
  // order a capturing thread could still read 0.
  installer_data = 42;
  zelk::SetStackUnwinder(DataReadingUnwinder);
  // Joined before the fixture removes the unwinder; a thread that had not yet captured would
  // otherwise spin forever.
  for (auto& thread : capturers) thread.join();
}

// A real unwinder on the compiler's unwind tables, to show that skip counts
// skip exactly the capture function and the caller's requested frames.
struct Walk {
  void** pcs;
  int max_depth;
  int skip;
  int depth;
};
// Called for each frame, innermost first. It uses up the skips, then stores addresses; any result
// other than _URC_NO_REASON stops the walk, so a full buffer ends it before a write past
// max_depth.
_Unwind_Reason_Code Step(_Unwind_Context* context, void* arg) {
  auto* walk = static_cast<Walk*>(arg);
  if (walk->skip > 0) {
    --walk->skip;
    return _URC_NO_REASON;
  }
  if (walk->depth == walk->max_depth) return _URC_END_OF_STACK;
  walk->pcs[walk->depth++] = reinterpret_cast<void*>(_Unwind_GetIP(context));
  return _URC_NO_REASON;
}
__attribute__((noinline)) int RealUnwinder(void** pcs, int*, int max_depth, int skip_count,
                                           const void*, int*) {
  // For a caller's skip of 0 the capture passes 1 and this makes it 2, which drops RealUnwinder
  // and GetStackTrace and leaves the caller as frame 0.
  Walk walk = {pcs, max_depth, skip_count + 1, 0};  // + 1: this function
  _Unwind_Backtrace(Step, &walk);
  return walk.depth;
}

struct Traces {
  // Indexed by skip count, then by frame.
  void* pcs[3][8];
  int depth[3];
};
__attribute__((noinline)) void Innermost(Traces* t) {
  for (int skip = 0; skip < 3; ++skip) {
    // All three captures run inside the same active calls of Middle and Outer, so the return
    // addresses in those two must match exactly between traces.
    t->depth[skip] = zelk::GetStackTrace(t->pcs[skip], 8, skip);
  }
  // Work after the call keeps it from becoming a tail call, which would remove this function's
  // frame from the trace; noinline keeps the frame separate. Middle and Outer do the same.
  __asm__ __volatile__("" : : : "memory");
}
__attribute__((noinline)) void Middle(Traces* t) {
  Innermost(t);
  __asm__ __volatile__("" : : : "memory");
}
__attribute__((noinline)) void Outer(Traces* t) {
  Middle(t);
  __asm__ __volatile__("" : : : "memory");
}

TEST_F(StackTrace, SkipCountsSkipCallersFrames) {
  zelk::SetStackUnwinder(RealUnwinder);
  Traces t = {};
  Outer(&t);
  // Innermost, Middle, Outer and the test body make at least four frames.
  ASSERT_GE(t.depth[0], 4);
  // Frame 0 is a return address in Innermost, frame 1 one in Middle, ...;
  // each extra skip drops exactly one of them.
  EXPECT_EQ(t.pcs[1][0], t.pcs[0][1]);
  EXPECT_EQ(t.pcs[2][0], t.pcs[0][2]);
  EXPECT_EQ(t.pcs[1][1], t.pcs[0][2]);
  const auto in = [](void* pc, void (*fn)(Traces*)) {
    const auto a = reinterpret_cast<uintptr_t>(pc);
    const auto f = reinterpret_cast<uintptr_t>(fn);
    // A return address follows a call instruction, so it lies strictly above the function's start.
    // The 256 bytes are an assumed bound on the length of these tiny functions.
    return a > f && a < f + 256;
  };
  EXPECT_TRUE(in(t.pcs[0][0], Innermost));
  EXPECT_TRUE(in(t.pcs[0][1], Middle));
  EXPECT_TRUE(in(t.pcs[0][2], Outer));
}

}  // namespace
