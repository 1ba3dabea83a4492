#include "zelk/debugging/unwind_tables_unwinder.h"

#include <signal.h>
#include <sys/auxv.h>

#include <cstdint>
#include <cstring>

#include "gtest/gtest.h"
#include "zelk/debugging/stacktrace.h"

namespace {

#define BLOCK_TAIL_CALL() __asm__ __volatile__("" : : : "memory")

// Whether pc is a return address inside fn (assumed shorter than 512 bytes).
bool Inside(void* pc, void (*fn)()) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(fn) & ~uintptr_t{1};
  const uintptr_t p = reinterpret_cast<uintptr_t>(pc);
  return p > start && p - start < 512;
}

struct Capture {
  void* pcs[16];
  int sizes[16];
  int depth;
  int dropped;
  int max_depth = 16;
  int skip = 0;
} capture;

__attribute__((noinline)) void Leaf() {
  capture.depth = zelk::GetStackFramesWithContext(capture.pcs, capture.sizes, capture.max_depth,
                                                  capture.skip, nullptr, &capture.dropped);
  BLOCK_TAIL_CALL();
}
__attribute__((noinline)) void Middle() {
  Leaf();
  BLOCK_TAIL_CALL();
}
__attribute__((noinline)) void Outer() {
  Middle();
  BLOCK_TAIL_CALL();
}

class Unwinder : public ::testing::Test {
 protected:
  void SetUp() override {
    zelk::SetStackUnwinder(zelk::UnwindTablesStackUnwinder);
    capture = Capture();
  }
  void TearDown() override { zelk::SetStackUnwinder(nullptr); }
};

TEST_F(Unwinder, FramesStartAtTheCaller) {
  Outer();
  ASSERT_GE(capture.depth, 3);
  EXPECT_TRUE(Inside(capture.pcs[0], Leaf));
  EXPECT_TRUE(Inside(capture.pcs[1], Middle));
  EXPECT_TRUE(Inside(capture.pcs[2], Outer));
  for (int i = 1; i < 3; ++i) {
    EXPECT_GT(capture.sizes[i], 0) << i;
    EXPECT_LT(capture.sizes[i], 4096) << i;
  }
  EXPECT_EQ(capture.dropped, 0);
}

TEST_F(Unwinder, SkipAndDepthLimits) {
  capture.skip = 1;
  Outer();
  ASSERT_GE(capture.depth, 2);
  EXPECT_TRUE(Inside(capture.pcs[0], Middle));
  EXPECT_TRUE(Inside(capture.pcs[1], Outer));

  capture = Capture();
  capture.max_depth = 2;
  Outer();
  EXPECT_EQ(capture.depth, 2);
  EXPECT_TRUE(Inside(capture.pcs[1], Middle));
  EXPECT_GE(capture.dropped, 1);  // Outer at least

  capture = Capture();
  capture.max_depth = 0;
  Outer();
  EXPECT_EQ(capture.depth, 0);
}

void OnSignal(int) { Leaf(); }

// From a signal handler the walk goes through the signal frame into the
// code that raised the signal.
__attribute__((noinline)) void RaiseHere() {
  raise(SIGUSR2);
  BLOCK_TAIL_CALL();
}

TEST_F(Unwinder, WalksOutOfASignalHandler) {
#if defined(__arm__)
  // qemu-user (which gives 32-bit ARM programs no vDSO) returns from signal
  // handlers through a trampoline of its own that has no unwind tables, so
  // the walk ends there.  The C library's trampoline, used on real kernels,
  // has them.
  if (getauxval(AT_SYSINFO_EHDR) == 0) {
    GTEST_SKIP() << "qemu-user's signal trampoline cannot be unwound";
  }
#endif
  struct sigaction act, old;
  std::memset(&act, 0, sizeof(act));
  act.sa_handler = OnSignal;
  sigaction(SIGUSR2, &act, &old);
  RaiseHere();
  sigaction(SIGUSR2, &old, nullptr);
  ASSERT_GE(capture.depth, 2);
  EXPECT_TRUE(Inside(capture.pcs[0], Leaf));
  bool found = false;
  for (int i = 0; i < capture.depth; ++i) found |= Inside(capture.pcs[i], RaiseHere);
  EXPECT_TRUE(found) << "RaiseHere() not among " << capture.depth << " frames";
}

}  // namespace
