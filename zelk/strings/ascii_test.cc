/*
 * Checks the ASCII helpers at three levels: the class predicates and per-byte maps over all 256
 * byte values, the string case converters over the same range, and the whitespace functions on
 * chosen strings. Expected values come from the C library, from arithmetic on the letter ranges,
 * or from literals.
 */
#include "zelk/strings/ascii.h"

#include <cctype>
#include <clocale>
#include <string>

#include "gtest/gtest.h"

namespace {

// Every class and both case maps against <ctype.h> in the C locale; bytes
// above 127 have no class and map to themselves.
TEST(AsciiTest, MatchesCTypeForAllBytes) {
  // The <cctype> functions follow the process locale, so a failure here stops the test before any
  // comparison.
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  for (int c = 0; c < 256; ++c) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool ascii = c < 128;
    SCOPED_TRACE(c);
    EXPECT_EQ(zelk::ascii_isalpha(u), ascii && std::isalpha(c) != 0);
    EXPECT_EQ(zelk::ascii_isdigit(u), ascii && std::isdigit(c) != 0);
    EXPECT_EQ(zelk::ascii_isalnum(u), ascii && std::isalnum(c) != 0);
    EXPECT_EQ(zelk::ascii_isspace(u), ascii && std::isspace(c) != 0);
    EXPECT_EQ(zelk::ascii_ispunct(u), ascii && std::ispunct(c) != 0);
    EXPECT_EQ(zelk::ascii_isblank(u), ascii && std::isblank(c) != 0);
    EXPECT_EQ(zelk::ascii_iscntrl(u), ascii && std::iscntrl(c) != 0);
    EXPECT_EQ(zelk::ascii_isxdigit(u), ascii && std::isxdigit(c) != 0);
    EXPECT_EQ(zelk::ascii_isprint(u), ascii && std::isprint(c) != 0);
    EXPECT_EQ(zelk::ascii_isgraph(u), ascii && std::isgraph(c) != 0);
    EXPECT_EQ(zelk::ascii_isupper(u), ascii && std::isupper(c) != 0);
    EXPECT_EQ(zelk::ascii_islower(u), ascii && std::islower(c) != 0);
    EXPECT_EQ(zelk::ascii_isascii(u), ascii);
    // Where char is signed, byte 200 would come back as -56 and differ from c without the cast.
    EXPECT_EQ(static_cast<unsigned char>(zelk::ascii_tolower(u)), ascii ? std::tolower(c) : c);
    EXPECT_EQ(static_cast<unsigned char>(zelk::ascii_toupper(u)), ascii ? std::toupper(c) : c);
    // No class constant uses bit 0x02, so it must stay clear in each entry.
    EXPECT_EQ(zelk::ascii_internal::kPropertyBits[u] & 0x02, 0);
  }
  // Tab is control, blank and space: 0x40 | 0x20 | 0x08 = 0x68.
  EXPECT_EQ(zelk::ascii_internal::kPropertyBits[9], 0x68);
  EXPECT_EQ(zelk::ascii_internal::kPropertyBits[33], 0x10);
}

TEST(AsciiTest, CaseConversionTouchesOnlyLetters) {
  std::string all;
  // Byte 0 comes first, so a conversion that stopped at a NUL would change nothing.
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  const std::string lower = zelk::AsciiStrToLower(all);
  const std::string upper = zelk::AsciiStrToUpper(all);
  ASSERT_EQ(lower.size(), 256u);
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    EXPECT_EQ(lower[c], c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : ch);
    EXPECT_EQ(upper[c], c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : ch);
  }
  // The last two bytes are one UTF-8 letter; both are above 127, so neither conversion alters
  // them.
  std::string in_place = "MiXeD 123 \xC3\x84";
  zelk::AsciiStrToUpper(&in_place);
  EXPECT_EQ(in_place, "MIXED 123 \xC3\x84");
  zelk::AsciiStrToLower(&in_place);
  EXPECT_EQ(in_place, "mixed 123 \xC3\x84");
}

TEST(AsciiTest, StripWhitespace) {
  EXPECT_EQ(zelk::StripAsciiWhitespace(" \t\n\v\f\rx y\r\n"), "x y");
  EXPECT_EQ(zelk::StripLeadingAsciiWhitespace("  x "), "x ");
  EXPECT_EQ(zelk::StripTrailingAsciiWhitespace("  x "), "  x");
  EXPECT_EQ(zelk::StripAsciiWhitespace("   "), "");
  // 0xA0 is a no-break space in Latin-1 but has no ASCII class, so it stays.
  EXPECT_EQ(zelk::StripAsciiWhitespace("\xA0x\xA0"), "\xA0x\xA0");
  std::string s = "  both  ";
  zelk::StripAsciiWhitespace(&s);
  EXPECT_EQ(s, "both");
}

TEST(AsciiTest, RemoveExtraWhitespace) {
  // In the first case the inner run is space, space, tab, and its last byte, the tab, survives.
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"  a  \tb  ", "a\tb"},
      {"", ""},
      {" \t\n ", ""},
      {"a b", "a b"},
      {"a \n b \t\tc", "a b\tc"},
      {"nochange", "nochange"},
  };
  for (const auto& c : kCases) {
    std::string s = c.in;
    zelk::RemoveExtraAsciiWhitespace(&s);
    // The quotes make leading and trailing whitespace visible in a failure message.
    EXPECT_EQ(s, c.out) << '"' << c.in << '"';
  }
}

}  // namespace
