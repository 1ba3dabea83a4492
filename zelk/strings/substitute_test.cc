/*
 * Checks positional template substitution through two entry points: Substitute, which returns a
 * new string, and SubstituteAndAppend, which extends an existing one. The cases cover argument
 * conversion, pointer formatting, malformed templates, arguments that overlap the output, and
 * total sizes beyond size_t. The tests share no state and can run in any order.
 */
#include "zelk/strings/substitute.h"

#include <cstdint>
#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace {

TEST(SubstituteTest, Arguments) {
  EXPECT_EQ(zelk::Substitute("$0 and $1", "a", "b"), "a and b");
  EXPECT_EQ(zelk::Substitute("no args"), "no args");
  // "$$" stands for one literal dollar sign, so the final "$0$$" reads as argument 0 followed by a
  // dollar.
  EXPECT_EQ(zelk::Substitute("$$ $0$$", 5), "$ 5$");
  EXPECT_EQ(zelk::Substitute("$1$0$1", std::string("x"), std::string_view("y")), "yxy");
  EXPECT_EQ(zelk::Substitute("$0 $1 $2 $3 $4 $5 $6", 'c', true, false, -7, 2.5, 1e-10f,
                             std::numeric_limits<uint64_t>::max()),
            "c true false -7 2.5 1e-10 18446744073709551615");
  EXPECT_EQ(zelk::Substitute("$9$8$7$6$5$4$3$2$1$0", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9), "9876543210");
  // The sign counts towards the width: -5 at width 4 has its zeros after the sign but its spaces
  // before it.
  EXPECT_EQ(zelk::Substitute("$0|$1|$2", zelk::Hex(0xbeef, zelk::kZeroPad8),
                             zelk::Dec(-5, zelk::kZeroPad4), zelk::Dec(-5, zelk::kSpacePad4)),
            "0000beef|-005|  -5");
  EXPECT_EQ(zelk::Substitute("$0", zelk::Int128Min()), "-170141183460469231731687303715884105728");
  // A null character pointer counts as empty text, while the null void pointers in the next test
  // print as NULL.
  EXPECT_EQ(zelk::Substitute("[$0]", static_cast<const char*>(nullptr)), "[]");
}

TEST(SubstituteTest, Pointers) {
  EXPECT_EQ(zelk::Substitute("$0", static_cast<const void*>(nullptr)), "NULL");
  EXPECT_EQ(zelk::Substitute("$0", nullptr), "NULL");
  EXPECT_EQ(zelk::Substitute("$0", reinterpret_cast<const void*>(0x1a)), "0x1a");
  int x = 0;
  char want[32];
  std::snprintf(want, sizeof(want), "%p", static_cast<void*>(&x));
  EXPECT_EQ(zelk::Substitute("$0", &x), want);
}

// A malformed template appends nothing at all.
TEST(SubstituteTest, MalformedTemplatesAppendNothing) {
  // "$2" is malformed here because two arguments allow only $0 and $1; "$$$" is a complete escape
  // followed by a lone dollar.
  for (const char* format : {"abc$", "$2 with two", "$a", "x$ y", "$$$"}) {
    std::string out = "keep";
    zelk::SubstituteAndAppend(&out, format, "one", "two");
    EXPECT_EQ(out, "keep") << format;
  }
  std::string out = "keep";
  zelk::SubstituteAndAppend(&out, "", "one");
  zelk::SubstituteAndAppend(&out, "$0", "");
  EXPECT_EQ(out, "keep");
}

TEST(SubstituteTest, ArgumentsMayAliasTheOutput) {
  std::string s = "abcdefghijklmnopqrstuvwxyz";
  // Asks for spare capacity to be dropped, so that appending probably reallocates while the
  // arguments still point into the old buffer.
  s.shrink_to_fit();
  const std::string before = s;
  zelk::SubstituteAndAppend(&s, "[$0|$1]", s, std::string_view(s).substr(0, 3));
  EXPECT_EQ(s, before + "[" + before + "|abc]");

  // The template itself may be a view of the output.
  std::string t = "<$0>";
  t.shrink_to_fit();
  zelk::SubstituteAndAppend(&t, t, std::string(100, 'x'));
  EXPECT_EQ(t, "<$0><" + std::string(100, 'x') + ">");
}

TEST(SubstituteDeathTest, SizeOverflowIsFatal) {
  const char* fake = "x";
  // With a 64-bit size_t this is 2^63, so two copies total 2^64, one more than fits.
  const std::string_view huge(fake, std::numeric_limits<size_t>::max() / 2 + 1);
  std::string out = "x";
  const std::string_view all(fake, std::numeric_limits<size_t>::max());
  EXPECT_DEATH(zelk::SubstituteAndAppend(&out, "$0", all),
               "Check size <= std::numeric_limits<size_t>::max\\(\\) - "
               "original_size failed: size_t overflow");
  EXPECT_DEATH(zelk::SubstituteAndAppend(&out, "$0$0", huge),
               "Check size <= std::numeric_limits<size_t>::max\\(\\) - "
               "original_size failed: size_t overflow");
}

}  // namespace
