/*
 * Checks the text that StrCat and StrAppend produce, comparing each result with a literal or with
 * a string built by plain std::string concatenation. The argument count matters throughout: calls
 * with up to four pieces use fixed overloads, while five or more go through CatPieces or
 * AppendPieces, so several tests repeat one property on both routes. The later tests cover padding
 * limits, pieces that view the destination, and size sums that overflow, which must end the
 * process.
 */
#include "zelk/strings/str_cat.h"

#include <cstdint>
#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace {

TEST(StrCatTest, MixedArguments) {
  const std::string str = "std";
  const std::string_view view = "view";
  EXPECT_EQ(zelk::StrCat(), "");
  EXPECT_EQ(zelk::StrCat(""), "");
  EXPECT_EQ(zelk::StrCat("", std::string_view(), std::string(), ""), "");
  EXPECT_EQ(zelk::StrCat(str, view, "lit", ':'), "stdviewlit:");
  EXPECT_EQ(zelk::StrCat(-1, 2u, -3L, 4UL, -5LL, 6ULL), "-12-34-56");
  EXPECT_EQ(
      zelk::StrCat(std::numeric_limits<int64_t>::min(), " ", std::numeric_limits<uint64_t>::max()),
      "-9223372036854775808 18446744073709551615");
  EXPECT_EQ(zelk::StrCat(true, false), "10");
  // The narrow integers promote to int and so print as numbers; only plain char selects the
  // constructor that copies a single character.
  EXPECT_EQ(
      zelk::StrCat(static_cast<int8_t>(-7), static_cast<uint8_t>(200), static_cast<short>(-300)),
      "-7200-300");
  EXPECT_EQ(zelk::StrCat(0.1, " ", 1.5f, " ", 1234567.0, " ", -0.0), "0.1 1.5 1.23457e+06 -0");
  EXPECT_EQ(zelk::StrCat(static_cast<const char*>(nullptr), "x"), "x");
  // Ten pieces take the list path.
  EXPECT_EQ(zelk::StrCat(1, "-", 2, "-", 3, "-", 4, "-", 5, "!"), "1-2-3-4-5!");
}

// Short results are assembled on the stack and longer ones in the string
// itself: sizes on both sides of the switch, with empty and null pieces.
TEST(StrCatTest, ResultsAroundTheSmallSizeLimit) {
  // The first two parts get total / 3 characters each and the third takes the remainder, so the
  // lengths always sum to total: 130 splits into 43, 43 and 44.
  for (size_t total = 0; total <= 130; ++total) {
    const std::string a(total / 3, 'a'), b(total / 3, 'b'), c(total - 2 * (total / 3), 'c');
    const std::string want = a + b + c;
    EXPECT_EQ(zelk::StrCat(a, b), a + b);
    EXPECT_EQ(zelk::StrCat(a, std::string_view(), b, c), want);
    EXPECT_EQ(zelk::StrCat(a, "", b, c, std::string_view()), want);
    EXPECT_EQ(zelk::StrCat(want, 7), want + "7");
  }
}

TEST(StrCatTest, WideIntegers) {
  EXPECT_EQ(zelk::StrCat(zelk::Uint128Max()), "340282366920938463463374607431768211455");
  EXPECT_EQ(zelk::StrCat(zelk::Int128Min()), "-170141183460469231731687303715884105728");
  // MakeUint128(1, 0) is 2^64, or 18446744073709551616, and its digits follow "0" and "-42"
  // directly because no separator is passed.
  EXPECT_EQ(zelk::StrCat(zelk::uint128(0), zelk::int128(-42), zelk::MakeUint128(1, 0)),
            "0-4218446744073709551616");
  // The product 10^20 exceeds 2^64, so formatting has to carry digits across both 64-bit halves.
  EXPECT_EQ(zelk::StrCat(zelk::MakeUint128(0, 10000000000000000000ull) * 10),
            "100000000000000000000");
}

enum Plain { kPlainSeven = 7 };
enum class Scoped : int8_t { kMinusTwo = -2 };

struct Point {
  int x, y;
  // Argument-dependent lookup finds this friend; its presence makes HasZelkStringify true and so
  // enables AlphaNum's user-type constructor.
  template <typename Sink>
  friend void ZelkStringify(Sink& sink, const Point& p) {
    sink.Append("(");
    sink.Append(zelk::StrCat(p.x, ", ", p.y));
    sink.Append(1, ')');
  }
};

TEST(StrCatTest, EnumsAndUserTypes) {
  EXPECT_EQ(zelk::StrCat(kPlainSeven, Scoped::kMinusTwo), "7-2");
  // Each Point formats into its own default-argument sink, which lives until the full expression
  // ends, so both texts are still intact when the pieces are joined.
  EXPECT_EQ(zelk::StrCat("at ", Point{1, -2}, " and ", Point{3, 4}, "!", 5),
            "at (1, -2) and (3, 4)!5");
  std::string s = "p=";
  zelk::StrAppend(&s, Point{0, 0});
  EXPECT_EQ(s, "p=(0, 0)");
}

TEST(StrCatTest, HexAndDec) {
  // Padding is a minimum, so longer numbers stay whole. Hex of a negative keeps its own type's
  // width: int8_t -1 gives "ff", int32_t -1 gives "ffffffff".
  const struct {
    std::string got;
    const char* want;
  } kCases[] = {
      {zelk::StrCat(zelk::Hex(0)), "0"},
      {zelk::StrCat(zelk::Hex(255, zelk::kZeroPad4)), "00ff"},
      {zelk::StrCat(zelk::Hex(255, zelk::kSpacePad5)), "   ff"},
      {zelk::StrCat(zelk::Hex(int8_t{-1})), "ff"},
      {zelk::StrCat(zelk::Hex(int32_t{-1})), "ffffffff"},
      {zelk::StrCat(zelk::Hex(~uint64_t{0}, zelk::kZeroPad20)), "0000ffffffffffffffff"},
      {zelk::StrCat(zelk::Hex(0x1234, zelk::kZeroPad2)), "1234"},
      {zelk::StrCat(zelk::Dec(5)), "5"},
      {zelk::StrCat(zelk::Dec(-5, zelk::kZeroPad4)), "-005"},
      {zelk::StrCat(zelk::Dec(-5, zelk::kSpacePad4)), "  -5"},
      {zelk::StrCat(zelk::Dec(std::numeric_limits<int64_t>::min())), "-9223372036854775808"},
      {zelk::StrCat(zelk::Dec(123456, zelk::kZeroPad3)), "123456"},
      {zelk::StrCat(zelk::Dec(7u, zelk::kZeroPad20)), "00000000000000000007"},
      {zelk::StrCat(zelk::Dec(uint64_t{5}, 4, '*', true)), "**-5"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.got, c.want);
}

// A width beyond the 32-byte scratch is cut to it instead of writing past it.
TEST(StrCatTest, OverwideHexAndDecAreBounded) {
  EXPECT_EQ(zelk::StrCat(zelk::Hex(uint64_t{0xab}, 255, '0')), std::string(30, '0') + "ab");
  // The sign counts towards the 32 characters: one minus, 29 zeros and two digits.
  EXPECT_EQ(zelk::StrCat(zelk::Dec(uint64_t{12}, 200, '0', true)),
            "-" + std::string(29, '0') + "12");
  EXPECT_EQ(zelk::StrCat(zelk::Dec(uint64_t{12}, 33, ' ', false)), std::string(30, ' ') + "12");
}

TEST(StrAppendTest, AppendsAnyNumberOfPieces) {
  std::string s = "x";
  zelk::StrAppend(&s);
  zelk::StrAppend(&s, 1);
  zelk::StrAppend(&s, 2, "b");
  zelk::StrAppend(&s, 3, "c", 'C');
  zelk::StrAppend(&s, 4, "d", 'D', 0.5);
  zelk::StrAppend(&s, 5, "e", 'E', 0.25, zelk::Hex(10), std::string("!"));
  EXPECT_EQ(s, "x12b3cC4dD0.55eE0.25a!");
}

// Pieces that are views of the destination come out as they were before the
// append, even when the destination grows and moves.
TEST(StrAppendTest, PiecesMayAliasTheDestination) {
  for (int pieces = 1; pieces <= 6; ++pieces) {
    std::string s = "abcdefghijklmnopqrstuvwxyz";
    // Asks the string to drop spare capacity, making it likely that the append reallocates while
    // the views still point into the old buffer.
    s.shrink_to_fit();
    // An independent copy is needed for the expected text, since the views may dangle once s has
    // grown.
    const std::string before = s;
    const std::string_view whole = s;
    const std::string_view part = whole.substr(3, 4);
    std::string expected = before;
    switch (pieces) {
      case 1:
        zelk::StrAppend(&s, whole);
        expected += before;
        break;
      case 2:
        zelk::StrAppend(&s, whole, part);
        expected += before + "defg";
        break;
      case 3:
        zelk::StrAppend(&s, part, "-", whole);
        expected += "defg-" + before;
        break;
      case 4:
        zelk::StrAppend(&s, part, whole, part, whole);
        expected += "defg" + before + "defg" + before;
        break;
      default:
        zelk::StrAppend(&s, whole, part, 1, whole, part, whole);
        expected += before + "defg1" + before + "defg" + before;
        break;
    }
    EXPECT_EQ(s, expected) << pieces;
  }
}

TEST(StrCatDeathTest, SizeOverflowIsFatal) {
  // Views whose sizes add up past SIZE_MAX; their bytes are never read.
  const char* fake = "x";
  // Each size is half the size_t range, so two of them sum to exactly zero after wrapping; an
  // unchecked total would look like an empty result.
  const std::string_view huge(fake, std::numeric_limits<size_t>::max() / 2 + 1);
  EXPECT_DEATH((void)zelk::StrCat(huge, huge),
               "Check result_size <= kMaxSize failed: size_t overflow");
  EXPECT_DEATH((void)zelk::StrCat(huge, huge, "a", "b", "c"),
               "Check total_size <= kMaxSize failed: size_t overflow");
  std::string s = "abc";
  // The death assertion runs its statement in a child process, so s is still "abc" here for the
  // next one.
  EXPECT_DEATH(zelk::StrAppend(&s, huge, huge), "size_t overflow");
  EXPECT_DEATH(zelk::StrAppend(&s, huge, huge, "a", "b", "c"), "size_t overflow");
}

}  // namespace
