/*
 * Compares the parser with answers that are written out by hand or recomputed byte by byte. The
 * decimal cases run through one table and one loop, while the hex, format and NaN tests each parse
 * a few literals. The last test goes below the parser to the word loaders, digit tests and digit
 * skipper. Result pointers are compared with positions in the input, so each input string has to
 * outlive its checks.
 */
#include "zelk/strings/internal/charconv_parse.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "gtest/gtest.h"

namespace {

using zelk::chars_format;
using zelk::strings_internal::FloatType;
using zelk::strings_internal::ParsedFloat;
using zelk::strings_internal::ParseFloat;

TEST(ParseFloat, Decimal) {
  // The value read is mantissa * 10^exponent, and literal_exponent is just the number written
  // after the e. For "0012.50e3" two fraction digits give -2, plus 3 makes 1, so 1250 * 10^1. At
  // most 19 significant digits are kept; has_subrange is set only when a dropped digit was
  // non-zero.
  struct Case {
    const char* text;
    uint64_t mantissa;
    int exponent;
    int literal_exponent;
    bool has_subrange;
    int consumed;  // -1: fails
  };
  const Case cases[] = {
      {"1.5", 15, -1, 0, false, 3},
      {"0012.50e3", 1250, 1, 3, false, 9},
      {"0.00012", 12, -5, 0, false, 7},
      {"1234567890123456789", 1234567890123456789u, 0, 0, false, 19},
      {"12345678901234567890", 1234567890123456789u, 1, 0, false, 20},
      {"12345678901234567891", 1234567890123456789u, 1, 0, true, 20},
      {"1.2345678901234567891e5", 1234567890123456789u, -13, 5, true, 23},
      {"0e5", 0, 0, 5, false, 3},
      {"1e-0000000000012", 1, -12, -12, false, 16},
      {"1e123456789012", 1, 123456789, 123456789, false, 14},
      {"7e", 7, 0, 0, false, 1},
      {"7e+x", 7, 0, 0, false, 1},
      {".", 0, 0, 0, false, -1},
      {"e1", 0, 0, 0, false, -1},
      {"", 0, 0, 0, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string t = c.text;
    const ParsedFloat p = ParseFloat<10>(t.data(), t.data() + t.size(), chars_format::general);
    if (c.consumed < 0) {
      EXPECT_EQ(p.end, nullptr);
      continue;
    }
    // Stops the test on null, since the next line subtracts from this pointer.
    ASSERT_NE(p.end, nullptr);
    EXPECT_EQ(p.end - t.data(), c.consumed);
    EXPECT_EQ(p.mantissa, c.mantissa);
    EXPECT_EQ(p.exponent, c.exponent);
    EXPECT_EQ(p.literal_exponent, c.literal_exponent);
    EXPECT_EQ(p.type, FloatType::kNumber);
    EXPECT_EQ(p.subrange_begin != nullptr, c.has_subrange);
    if (c.has_subrange) {
      EXPECT_EQ(p.subrange_begin, t.data());
      // Without an e, find returns npos and min clamps it to the size, so the range ends at the
      // end of the text.
      EXPECT_EQ(p.subrange_end, t.data() + std::min(t.find('e'), t.size()));
    }
  }
}

TEST(ParseFloat, Hex) {
  const std::string t = "1.8p3";
  ParsedFloat p = ParseFloat<16>(t.data(), t.data() + t.size(), chars_format::general);
  EXPECT_EQ(p.mantissa, 0x18u);
  // A hex exponent counts powers of two: one fraction digit is -4, plus 3 gives -1, and 0x18 / 2
  // is 12, which is 1.5 * 8.
  EXPECT_EQ(p.exponent, -4 + 3);
  // Beyond 15 digits a non-zero digit sets the sticky bit.
  const std::string long_hex = "1234567890abcdef1";
  p = ParseFloat<16>(long_hex.data(), long_hex.data() + long_hex.size(), chars_format::general);
  EXPECT_EQ(p.mantissa, 0x1234567890abcdeu | 1);
  // Two of the 17 digits are dropped, at four bits each.
  EXPECT_EQ(p.exponent, 8);
  const std::string zeros = "1234567890abcd00";
  p = ParseFloat<16>(zeros.data(), zeros.data() + zeros.size(), chars_format::general);
  EXPECT_EQ(p.mantissa, 0x1234567890abcd0u);
  EXPECT_EQ(p.subrange_begin, nullptr);
}

TEST(ParseFloat, FormatControlsTheExponent) {
  const std::string t = "2e3";
  EXPECT_EQ(ParseFloat<10>(t.data(), t.data() + 3, chars_format::fixed).end, t.data() + 1);
  EXPECT_EQ(ParseFloat<10>(t.data(), t.data() + 3, chars_format::scientific).end, t.data() + 3);
  // The range ends before the e although the buffer goes on, so reading past the end would wrongly
  // find an exponent.
  EXPECT_EQ(ParseFloat<10>(t.data(), t.data() + 1, chars_format::scientific).end, nullptr);
}

TEST(ParseFloat, NanPayload) {
  const std::string t = "nan(abc_1)x";
  ParsedFloat p = ParseFloat<10>(t.data(), t.data() + t.size(), chars_format::general);
  EXPECT_EQ(p.type, FloatType::kNan);
  EXPECT_EQ(std::string(p.subrange_begin, p.subrange_end), "abc_1");
  // The end lies after the closing parenthesis: 3 + 1 + 5 + 1 = 10, leaving the x unread.
  EXPECT_EQ(p.end, t.data() + 10);
}

// The word-at-a-time digit tests against a byte-by-byte check: each byte of
// an all-digit word replaced by every value, and the value of digit words.
TEST(DigitWords, AgreeWithByteByByte) {
  using namespace zelk::strings_internal::charconv_parse_internal;
  const char base[] = "12345678";
  for (int position = 0; position < 8; ++position) {
    for (int c = 0; c < 256; ++c) {
      char text[8];
      std::memcpy(text, base, 8);
      // From 128 up the cast may give a negative char, so the expected answer is taken from the
      // int c.
      text[position] = static_cast<char>(c);
      const bool digit = c >= '0' && c <= '9';
      ASSERT_EQ(IsEightDigits(LoadEight(text)), digit) << position << " " << c;
      if (position < 4) {
        ASSERT_EQ(IsFourDigits(LoadFour(text)), digit) << position << " " << c;
      }
      if (position < 4 && digit) {
        // The array has no terminating zero, hence the explicit length.
        ASSERT_EQ(FourDigitsValue(LoadFour(text)), std::stoul(std::string(text, 4)));
      }
      if (digit) {
        ASSERT_EQ(EightDigitsValue(LoadEight(text)), std::stoul(std::string(text, 8)));
      }
    }
  }
  for (const char* run : {"00000000", "99999999", "09090909"}) {
    ASSERT_TRUE(IsEightDigits(LoadEight(run)));
    ASSERT_EQ(FourDigitsValue(LoadFour(run)), std::stoul(std::string(run, 4)));
  }
  // Digits beyond the significand: the answer is only "all zeros or not".
  for (const std::string& text :
       {std::string(40, '0') + "x", std::string(17, '0') + "1" + std::string(22, '0'),
        std::string(33, '0'), std::string(33, '0') + "5"}) {
    bool nonzero = false;
    // The lone 1 sits at index 17, between long runs of zeros, and 33 zeros leave one byte over
    // after four groups of eight.
    const char* end = SkipDecimalDigits(text.data(), text.data() + text.size(), &nonzero);
    const size_t digits = text.find_first_not_of("0123456789");
    EXPECT_EQ(end - text.data(),
              static_cast<std::ptrdiff_t>(digits == std::string::npos ? text.size() : digits));
    EXPECT_EQ(nonzero, text.find_first_of("123456789") != std::string::npos) << text;
  }
}

}  // namespace
