/*
 * Exercises the CHECK family and DIE_IF_NULL from both sides: passing uses run in the test
 * process, failing ones run under gtest death assertions that match how the process ended and what
 * it wrote to stderr. The tests that count evaluations share one counter, and each resets it
 * before its operands run. Expected texts are regular expressions, so literal parentheses in them
 * are escaped.
 */
#include "zelk/log/check.h"

#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "zelk/log/die_if_null.h"

namespace {

int calls = 0;
int Count(int v) {
  ++calls;
  return v;
}
const char* CountText(const char* v) {
  ++calls;
  return v;
}

TEST(Check, PassingChecksEvaluateEachOperandOnceAndStreamNothing) {
  calls = 0;
  int streamed = 0;
  // Streamed values sit behind the failure branch, so a passing check must leave this increment
  // unexecuted.
  CHECK(Count(1) == 1) << ++streamed;
  QCHECK(Count(1)) << ++streamed;
  PCHECK(Count(1)) << ++streamed;
  CHECK_EQ(Count(2), Count(2)) << ++streamed;
  CHECK_NE(Count(2), Count(3)) << ++streamed;
  CHECK_LT(Count(2), Count(3)) << ++streamed;
  CHECK_LE(Count(3), Count(3)) << ++streamed;
  CHECK_GT(Count(4), Count(3)) << ++streamed;
  CHECK_GE(Count(3), Count(3)) << ++streamed;
  QCHECK_EQ(Count(1), Count(1)) << ++streamed;
  CHECK_STREQ(CountText("a"), CountText("a")) << ++streamed;
  CHECK_STRNE(CountText("a"), CountText("b")) << ++streamed;
  CHECK_STRCASEEQ(CountText("ABC"), CountText("abc")) << ++streamed;
  CHECK_STRCASENE(CountText("a"), CountText("b")) << ++streamed;
  // Two null pointers count as equal text, so this passes without reading either.
  QCHECK_STREQ(CountText(nullptr), CountText(nullptr)) << ++streamed;
  // Three single conditions, seven comparisons and five string checks: 3 + 14 + 10 = 27 calls.
  EXPECT_EQ(calls, 3 + 2 * 7 + 2 * 5);
  EXPECT_EQ(streamed, 0);

  // Each form is one statement.
  if (calls < 0)
    CHECK_EQ(1, 2);
  else
    CHECK(true);

  // Bit-fields are operands too.
  struct {
    int a : 4;
  } bits{3};
  // A reference cannot bind directly to a bit-field; the int overload of GetReferenceableValue
  // copies the value first.
  CHECK_EQ(bits.a, 3);
}

TEST(Check, DebugFormsRunOnlyWithoutNDEBUG) {
  calls = 0;
  DCHECK(Count(1));
  DCHECK_EQ(Count(1), Count(1));
  DCHECK_STREQ(CountText("a"), CountText("a"));
#ifdef NDEBUG
  // With NDEBUG the operands are still compiled but sit behind a condition that short-circuits, so
  // even the false checks below pass.
  EXPECT_EQ(calls, 0);
  DCHECK(false) << "never evaluated";
  DCHECK_EQ(1, 2);
  DCHECK_STRNE("a", "a");
#else
  // One call from DCHECK and two from each of the other forms: 1 + 2 + 2 = 5.
  EXPECT_EQ(calls, 5);
  EXPECT_DEATH(DCHECK_GT(1, 2), "Check failed: 1 > 2 \\(1 vs\\. 2\\)");
#endif
}

TEST(CheckDeathTest, FailureMessages) {
  const int x = 3, y = 4;
  const char* a = "left";
  const char* b = nullptr;
  EXPECT_DEATH(CHECK(x > y) << "because", "Check failed: x > y because");
  // Two spaces are expected: one ends the check text, the other begins the streamed " extra".
  EXPECT_DEATH(CHECK_EQ(x, y) << " extra", "Check failed: x == y \\(3 vs\\. 4\\)  extra");
  EXPECT_DEATH(CHECK_NE(x, 3), "Check failed: x != 3 \\(3 vs\\. 3\\)");
  EXPECT_DEATH(CHECK_LT(y, x), "Check failed: y < x \\(4 vs\\. 3\\)");
  EXPECT_DEATH(CHECK_LE(y, x), "Check failed: y <= x \\(4 vs\\. 3\\)");
  EXPECT_DEATH(CHECK_GT(x, y), "Check failed: x > y \\(3 vs\\. 4\\)");
  EXPECT_DEATH(CHECK_GE(x, y), "Check failed: x >= y \\(3 vs\\. 4\\)");
  // The expression shows the source spelling, a backslash and an n, while the value is unprintable
  // and appears as its code, 10.
  EXPECT_DEATH(CHECK_EQ('a', '\n'), "Check failed: 'a' == '\\\\n' \\('a' vs\\. char value 10\\)");
  EXPECT_DEATH(CHECK_EQ(true, x > y), "\\(1 vs\\. 0\\)");
  // Comparison checks print a null pointer as "(null)"; the string checks below print nothing for
  // it.
  EXPECT_DEATH(CHECK_NE(b, nullptr),
               "Check failed: b != nullptr \\(\\(null\\) vs\\. \\(null\\)\\)");
  EXPECT_DEATH(CHECK_STREQ(a, b), "Check failed: a == b \\(left vs\\. \\)");
  EXPECT_DEATH(CHECK_STRNE(a, "left"), "Check failed: a != \"left\" \\(left vs\\. left\\)");
  EXPECT_DEATH(CHECK_STRCASEEQ(a, "right"), "Check failed: a == \"right\" \\(left vs\\. right\\)");
  EXPECT_DEATH(CHECK_STRCASENE(a, "LEFT"), "Check failed: a != \"LEFT\" \\(left vs\\. LEFT\\)");
  // The failure carries the caller's location and a stack trace.
  EXPECT_DEATH(CHECK(false), "check_test.cc:[0-9]+\\] Check failed: false");
}

TEST(CheckDeathTest, QuietFormsExitWithOne) {
  const int x = 1;
  // QCHECK ends with exit status 1 rather than an abort, so the status is matched as well as the
  // text.
  EXPECT_EXIT(QCHECK(x == 2) << "usage", ::testing::ExitedWithCode(1),
              "Check failed: x == 2 usage");
  EXPECT_EXIT(QCHECK_GE(x, 2), ::testing::ExitedWithCode(1),
              "Check failed: x >= 2 \\(1 vs\\. 2\\)");
  EXPECT_EXIT(QCHECK_STRCASEEQ("a", "b"), ::testing::ExitedWithCode(1),
              "Check failed: \"a\" == \"b\" \\(a vs\\. b\\)");
}

TEST(CheckDeathTest, PCheckAppendsTheErrorText) {
  EXPECT_DEATH(PCHECK(open("/nonexistent/zelk", O_RDONLY) >= 0) << "open",
               "Check failed: open\\(\"/nonexistent/zelk\", O_RDONLY\\) >= 0 "
               "open: No such file or directory \\[2\\]");
}

TEST(DieIfNull, PassesValuesThrough) {
  int value = 5;
  int* p = &value;
  // For an lvalue, T deduces to int*&, so the return type is itself a reference to p.
  int*& same = DIE_IF_NULL(p);
  EXPECT_EQ(&same, &p);  // an lvalue comes back as itself
  // For a temporary, T is the unique_ptr type itself, so ownership moves out through the return
  // value.
  std::unique_ptr<int> owned = DIE_IF_NULL(std::make_unique<int>(7));
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(*owned, 7);
  calls = 0;
  // The inner parentheses keep the comma expression one macro argument; the macro also turns it
  // into text, which must not evaluate it again.
  EXPECT_EQ(*DIE_IF_NULL((++calls, p)), 5);
  EXPECT_EQ(calls, 1);
}

TEST(DieIfNullDeathTest, NullEndsTheProcessAtTheCallersLine) {
  int* null_ptr = nullptr;
  // The cast to void discards the [[nodiscard]] result.
  EXPECT_DEATH((void)DIE_IF_NULL(null_ptr),
               "check_test.cc:[0-9]+\\] Check failed: 'null_ptr' Must be non-null");
  EXPECT_DEATH((void)DIE_IF_NULL(std::unique_ptr<int>()),
               "Check failed: 'std::unique_ptr<int>\\(\\)' Must be non-null");
  EXPECT_DEATH(zelk::log_internal::DieBecauseNull("dir/file.cc", 42, "thing"),
               "file.cc:42\\] Check failed: 'thing' Must be non-null");
}

}  // namespace
