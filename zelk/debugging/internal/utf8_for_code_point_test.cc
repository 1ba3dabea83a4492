/*
 * Checks the UTF-8 encoder in two ways: against a table of hand-written byte sequences around each
 * change of length, and by decoding its output with the C library for each scalar value from
 * U+0001 up. Values without an encoding must give length 0.
 */
#include "zelk/debugging/internal/utf8_for_code_point.h"

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <string>

#include "gtest/gtest.h"

namespace {

using zelk::debugging_internal::Utf8ForCodePoint;

// The explicit length matters: bytes has no terminator, and U+0000 encodes to a zero byte.
std::string Bytes(const Utf8ForCodePoint& utf8) { return std::string(utf8.bytes, utf8.length); }

TEST(Utf8ForCodePoint, EncodesTheEdgesOfEachLength) {
  struct Case {
    uint64_t code_point;
    const char* bytes;  // null: not encodable
  };
  const Case cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xD800, nullptr},
      {0xDBFF, nullptr},
      {0xDC00, nullptr},
      {0xDFFF, nullptr},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F980, "\xF0\x9F\xA6\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, nullptr},
      {0xFFFFFFFF, nullptr},
      // Values that a 32-bit truncation would turn into valid code points.
      {0x100000041, nullptr},
      {0xFFFFFFFFFFFFFFFF, nullptr},
  };
  // Kept out of the table, whose C strings would end at the zero byte.
  EXPECT_EQ(Bytes(Utf8ForCodePoint(0)), std::string("\0", 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_point);
    const Utf8ForCodePoint utf8(c.code_point);
    if (c.bytes == nullptr) {
      EXPECT_FALSE(utf8.ok());
      EXPECT_EQ(utf8.length, 0u);
    } else {
      EXPECT_TRUE(utf8.ok());
      EXPECT_EQ(Bytes(utf8), c.bytes);
    }
  }
}

// Every value up to U+10FFFF against the C library's UTF-8 decoder.
TEST(Utf8ForCodePoint, AgreesWithTheCLibraryOnEveryScalarValue) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
    GTEST_SKIP() << "no C.UTF-8 locale";
  }
  int mismatches = 0;
  // Starts at 1 because mbrtowc returns 0 for the null character, not the bytes used. Ten
  // mismatches end the loop, to keep the log short.
  for (uint64_t cp = 1; cp <= 0x10FFFF && mismatches < 10; ++cp) {
    const Utf8ForCodePoint utf8(cp);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (surrogate) {
      if (utf8.ok()) ++mismatches;
      continue;
    }
    // A fresh state each time keeps one bad sequence from affecting the next.
    std::mbstate_t state{};
    wchar_t wc = 0;
    const size_t used = std::mbrtowc(&wc, utf8.bytes, utf8.length, &state);
    // On error mbrtowc returns huge values, which never equal a length of 1 to 4.
    if (!utf8.ok() || used != utf8.length || static_cast<uint64_t>(wc) != cp) {
      ADD_FAILURE() << "code point " << cp;
      ++mismatches;
    }
  }
  // The locale is process-wide, so the startup default is put back for other tests.
  std::setlocale(LC_CTYPE, "C");
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
