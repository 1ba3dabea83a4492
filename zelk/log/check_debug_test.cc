// The D forms as a debug build compiles them, whatever this build's NDEBUG.
#undef NDEBUG

#include <string>

#include "gtest/gtest.h"
#include "zelk/log/check.h"

namespace {

// Each counting test must set this to 0 first, since it is shared by the whole file.
int calls = 0;
int Count(int v) {
  ++calls;
  return v;
}

TEST(DebugCheck, PassingFormsEvaluateEachOperandOnce) {
  calls = 0;
  DCHECK(Count(1));
  DCHECK_EQ(Count(1), Count(1));
  DCHECK_NE(Count(1), Count(2));
  DCHECK_LT(Count(1), Count(2));
  DCHECK_LE(Count(2), Count(2));
  DCHECK_GT(Count(3), Count(2));
  DCHECK_GE(Count(2), Count(2));
  DCHECK_STREQ("a", "a");
  DCHECK_STRNE("a", "b");
  DCHECK_STRCASEEQ("A", "a");
  DCHECK_STRCASENE("A", "b");
  // One operand from DCHECK plus two from each of the six comparisons gives 1 + 2 * 6 = 13; the
  // string forms take literals and add nothing.
  EXPECT_EQ(calls, 13);
}

TEST(DebugCheckDeathTest, FailingFormsDie) {
  const int x = 1, y = 2;
  EXPECT_DEATH(DCHECK(x == y) << "dbg", "Check failed: x == y dbg");
  // Patterns are regular expressions, so literal parentheses and dots need escaping.
  EXPECT_DEATH(DCHECK_EQ(x, y), "Check failed: x == y \\(1 vs\\. 2\\)");
  EXPECT_DEATH(DCHECK_GE(x, y), "Check failed: x >= y \\(1 vs\\. 2\\)");
  EXPECT_DEATH(DCHECK_STRCASEEQ("a", "B"), "Check failed: \"a\" == \"B\" \\(a vs\\. B\\)");
}

}  // namespace
