/*
 * Checks the UTF-8 encoder in two ways: against byte strings written out by hand, and against
 * iconv over wide ranges of input. Wide runs a whole text through WideToUtf8 with one shift state,
 * and IconvToUtf8 turns the same units into the expected bytes. Both return "<error>" on failure.
 * The step-by-step surrogate test calls WideToUtf8 directly, since it has to look at the shift
 * state between calls.
 */
#include "zelk/strings/internal/utf8.h"

#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "gtest/gtest.h"

namespace {

using zelk::strings_internal::EncodeUTF8Char;
using zelk::strings_internal::ShiftState;
using zelk::strings_internal::WideToUtf8;

// One ShiftState lives across the loop, so a high surrogate in one unit can be completed by the
// next. The first error discards what was already written.
std::string Wide(const std::u32string& units) {
  std::string out;
  ShiftState s;
  for (char32_t u : units) {
    char buf[4];
    const size_t n = WideToUtf8(static_cast<wchar_t>(u), buf, s);
    if (n == static_cast<size_t>(-1)) return "<error>";
    out.append(buf, n);
  }
  return out;
}

TEST(WideToUtf8, LengthsAndBoundaries) {
  struct Case {
    char32_t cp;
    const char* utf8;
  };
  const Case cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  // Zero stands apart from the table, whose C strings would end at the NUL byte.
  EXPECT_EQ(Wide({0}), std::string("\0", 1));
  for (const Case& c : cases) {
    EXPECT_EQ(Wide({c.cp}), c.utf8) << std::hex << c.cp;
    char buf[4];
    EXPECT_EQ(EncodeUTF8Char(buf, c.cp), std::strlen(c.utf8));
  }
}

TEST(WideToUtf8, SurrogatePairsAndErrors) {
  // U+1F600 as the pair D83D DE00.
  EXPECT_EQ(Wide({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Wide({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF");
  EXPECT_EQ(Wide({0xD800, 0xDC00}), "\xF0\x90\x80\x80");

  ShiftState s;
  char buf[4];
  EXPECT_EQ(WideToUtf8(static_cast<wchar_t>(0xDC00), buf, s), static_cast<size_t>(-1));
  EXPECT_FALSE(s.saw_high_surrogate);
  EXPECT_EQ(WideToUtf8(static_cast<wchar_t>(0xD83D), buf, s), 2u);
  EXPECT_TRUE(s.saw_high_surrogate);
  EXPECT_EQ(s.bits, 0xD83D & 3);
  EXPECT_EQ(WideToUtf8(static_cast<wchar_t>(0xDE00), buf, s), 2u);
  EXPECT_FALSE(s.saw_high_surrogate);
  EXPECT_EQ(s.bits, 0);
  // A second low surrogate has nothing to pair with.
  EXPECT_EQ(WideToUtf8(static_cast<wchar_t>(0xDE00), buf, s), static_cast<size_t>(-1));
  // This value needs a wchar_t of 32 bits; a 16-bit one would cut it to 0.
  EXPECT_EQ(WideToUtf8(static_cast<wchar_t>(0x110000), buf, s), static_cast<size_t>(-1));
}

// iconv's UTF-16LE and UTF-32LE decoders are an independent encoder.
std::string IconvToUtf8(const char* from, const void* data, size_t size) {
  iconv_t cd = iconv_open("UTF-8", from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // iconv takes a non-const input pointer, so the data is copied. The size must not exceed these 8
  // bytes; the callers pass 4.
  char in_buf[8];
  std::memcpy(in_buf, data, size);
  char out_buf[16];
  char* in = in_buf;
  char* out = out_buf;
  size_t in_left = size;
  size_t out_left = sizeof(out_buf);
  const size_t r = iconv(cd, &in, &in_left, &out, &out_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "<error>";
  // iconv lowers out_left by the bytes it wrote, so the difference is the output length.
  return std::string(out_buf, sizeof(out_buf) - out_left);
}

TEST(WideToUtf8, MatchesIconvOverBmpAndSurrogatePairs) {
  iconv_t probe = iconv_open("UTF-8", "UTF-16LE");
  if (probe == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no iconv UTF-16";
  iconv_close(probe);
  for (uint32_t cp = 1; cp <= 0xFFFF; ++cp) {
    // Lone surrogates are not valid UTF-32 input; the loops below cover them in pairs.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const uint32_t le = cp;
    ASSERT_EQ(Wide({static_cast<char32_t>(cp)}), IconvToUtf8("UTF-32LE", &le, 4)) << cp;
  }
  // Every high surrogate with a sample of low ones, and every low surrogate
  // with a sample of high ones.
  for (uint32_t hi = 0xD800; hi <= 0xDBFF; ++hi) {
    // The last sample repeats the ten payload bits of hi in lo, so the low half varies along with
    // the high one.
    for (uint32_t lo : {0xDC00u, 0xDC01u, 0xDE5Au, 0xDFFEu, 0xDFFFu, 0xDC00u + (hi & 0x3FF)}) {
      const uint16_t units[2] = {static_cast<uint16_t>(hi), static_cast<uint16_t>(lo)};
      ASSERT_EQ(Wide({hi, lo}), IconvToUtf8("UTF-16LE", units, 4)) << hi << " " << lo;
    }
  }
  for (uint32_t lo = 0xDC00; lo <= 0xDFFF; ++lo) {
    for (uint32_t hi : {0xD800u, 0xDAAAu, 0xDBFFu}) {
      const uint16_t units[2] = {static_cast<uint16_t>(hi), static_cast<uint16_t>(lo)};
      ASSERT_EQ(Wide({hi, lo}), IconvToUtf8("UTF-16LE", units, 4)) << hi << " " << lo;
    }
  }
}

}  // namespace
