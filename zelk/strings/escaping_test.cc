/*
 * Checks the encoders and decoders against tables of inputs and expected results, then by round
 * trips over seeded random bytes and by cutting encoded text at each length. Many of the table
 * loops name their input with SCOPED_TRACE, so a failure says which row broke. Output strings are
 * often filled with old text first, which shows whether a decoder replaces or clears them. The
 * internal length, encoding and unescape functions are also called directly, for limits and
 * pointers that the public interface hides.
 */
#include "zelk/strings/escaping.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/strings/internal/c_unescape.h"
#include "zelk/strings/internal/escaping.h"

namespace {

using std::string_literals::operator""s;

// Runs each input through the four escapers side by side, so a row shows where they differ: in
// bytes from 0x80 up, and in the digit after a hexadecimal escape.
TEST(CEscape, Forms) {
  struct Case {
    // std::string rather than const char*, so that the row with a NUL in the middle keeps its
    // length of 4 instead of stopping at 2.
    std::string in, octal, hex, utf8_octal, utf8_hex;
  };
  const Case cases[] = {
      {"plain text", "plain text", "plain text", "plain text", "plain text"},
      {"\t\n\r", "\\t\\n\\r", "\\t\\n\\r", "\\t\\n\\r", "\\t\\n\\r"},
      {"\"'\\", "\\\"\\'\\\\", "\\\"\\'\\\\", "\\\"\\'\\\\", "\\\"\\'\\\\"},
      {"\x80\x7f"s + '\0' + "\xff", "\\200\\177\\000\\377", "\\x80\\x7f\\x00\\xff",
       "\x80\\177\\000\xff", "\x80\\x7f\\x00\xff"},
      // A hexadecimal digit after a hex escape is escaped as well.
      {"\x01"
       "a"
       "g"
       "\x02"
       "F",
       "\\001ag\\002F", "\\x01\\x61g\\x02\\x46", "\\001ag\\002F", "\\x01\\x61g\\x02\\x46"},
      {"caf\xc3\xa9", "caf\\303\\251", "caf\\xc3\\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(zelk::CEscape(c.in), c.octal);
    EXPECT_EQ(zelk::CHexEscape(c.in), c.hex);
    EXPECT_EQ(zelk::Utf8SafeCEscape(c.in), c.utf8_octal);
    EXPECT_EQ(zelk::Utf8SafeCHexEscape(c.in), c.utf8_hex);
  }
}

// Round 0 starts with the 256 byte values in order; the other rounds hold 0 to 39 random ones, so
// that neighbours vary. That matters for the hexadecimal forms, where the escaping of a byte
// depends on the one before.
TEST(CEscape, EveryByteRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::mt19937 rng(static_cast<uint32_t>(zelk_testing::TestSeed()));
  for (int round = 0; round < 200; ++round) {
    std::string in = round == 0 ? all : std::string();
    for (int n = static_cast<int>(rng() % 40); n > 0; --n) in.push_back(all[rng() % 256]);
    for (auto escape :
         {&zelk::CEscape, &zelk::CHexEscape, &zelk::Utf8SafeCEscape, &zelk::Utf8SafeCHexEscape}) {
      std::string out = "junk";
      std::string error;
      ASSERT_TRUE(zelk::CUnescape(escape(in), &out, &error)) << error;
      ASSERT_EQ(out, in);
    }
  }
}

TEST(CUnescape, Accepted) {
  struct Case {
    const char* in;
    std::string out;
  };
  const Case cases[] = {
      {"\\101", "A"},
      {"\\0", "\0"s},
      {"\\08",
       "\0"s
       "8"},
      {"\\1234", "S4"},
      {"\\x41", "A"},
      {"\\X4a", "J"},
      {"\\x0000041", "A"},
      {"\\a\\b\\f\\n\\r\\t\\v\\\\\\?\\'\\\"", "\a\b\f\n\r\t\v\\?'\""},
      {"\\u00e9", "\xc3\xa9"},
      {"\\u20AC", "\xe2\x82\xac"},
      {"\\U0001F600", "\xf0\x9f\x98\x80"},
      {"\\U0010FFFF", "\xf4\x8f\xbf\xbf"},
      {"a\\u0041b", "aAb"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // CUnescape must replace this text, not append to it; the last row, with empty input, has to
    // leave an empty string.
    std::string out = "previous";
    std::string error;
    EXPECT_TRUE(zelk::CUnescape(c.in, &out, &error)) << error;
    EXPECT_EQ(out, c.out);
  }
}

TEST(CUnescape, RejectedWithMessage) {
  struct Case {
    const char* in;
    const char* message;
    std::string partial;  // what was decoded before the fault
  };
  const Case cases[] = {
      {"abc\\", "String cannot end with \\", "abc"},
      {"\\400", "Value of \\400 exceeds 0xff", ""},
      {"xy\\x141", "Value of \\x141 exceeds 0xff", "xy"},
      // Enough digits to wrap a 32-bit or 64-bit accumulator back to 0x41.
      {"\\x100000041", "Value of \\x100000041 exceeds 0xff", ""},
      {"\\x10000000000000041", "Value of \\x10000000000000041 exceeds 0xff", ""},
      {"\\x", "String cannot end with \\x", ""},
      {"\\xg", "\\x cannot be followed by a non-hex digit", ""},
      {"A\\ud800", "invalid surrogate character (0xD800-DFFF): \\ud800", "A"},
      {"\\uDFFF", "invalid surrogate character (0xD800-DFFF): \\uDFFF", ""},
      {"\\U0000d800", "invalid surrogate character (0xD800-DFFF): \\U0000d800", ""},
      {"\\U00110000", "Value of \\U00110000 exceeds Unicode limit (0x10FFFF)", ""},
      {"\\U1", "\\U must be followed by 8 hex digits", ""},
      {"\\U0001F60x", "\\U must be followed by 8 hex digits: \\U0001F60", ""},
      {"\\u12", "\\u must be followed by 4 hex digits", ""},
      {"\\u12g45", "\\u must be followed by 4 hex digits: \\u12", ""},
      {"ok\\n\\q", "Unknown escape sequence: \\q", "ok\n"},
      {"\\8", "Unknown escape sequence: \\8", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Longer than any input in the table, so bytes left behind by a missing final resize would
    // show up in out.
    std::string out = "previous contents that are longer";
    std::string error;
    EXPECT_FALSE(zelk::CUnescape(c.in, &out, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(out, c.partial);
    EXPECT_FALSE(zelk::CUnescape(c.in, &out));  // a null error is fine
  }
}

// Source and output are the same characters here, so CUnescape skips the text before the first
// backslash and moves the rest to the left. \x41 takes 4 characters and leaves 1 byte, so writes
// trail the reads from there on.
TEST(CUnescape, InPlace) {
  std::string s = "plain prefix \\x41\\102 and \\u00e9";
  EXPECT_TRUE(zelk::CUnescape(s, &s));
  EXPECT_EQ(s, "plain prefix AB and \xc3\xa9");
  std::string bad = "keep \\q tail";
  EXPECT_FALSE(zelk::CUnescape(bad, &bad));
  EXPECT_EQ(bad, "keep ");
}

// Passes views of the output string itself, some from its first character and some from further
// in. The Base64 functions copy the input in either case, CUnescape only when the view starts
// further in.
TEST(Escaping, InputInsideTheOutputString) {
  std::string s = "Zm9vYmFy";
  EXPECT_TRUE(zelk::Base64Unescape(s, &s));
  EXPECT_EQ(s, "foobar");
  zelk::Base64Escape(s, &s);
  EXPECT_EQ(s, "Zm9vYmFy");
  s = "prefix";
  // The input is refix, five bytes, so the unpadded result has 4 + 3 = 7 characters and is longer
  // than the string it came from.
  zelk::WebSafeBase64Escape(std::string_view(s).substr(1), &s);
  EXPECT_EQ(s, "cmVmaXg");
  s = "ab\\x41zz\\x42";
  EXPECT_TRUE(zelk::CUnescape(std::string_view(s).substr(2), &s));
  EXPECT_EQ(s, "AzzB");
  s = "xZm9v";
  EXPECT_TRUE(zelk::WebSafeBase64Unescape(std::string_view(s).substr(1), &s));
  EXPECT_EQ(s, "foo");
}

// The rows from f to foobar go through the three remainders modulo 3. The bytes fb ff split into
// 62, 63 and 60, which uses both characters that differ between the alphabets.
TEST(Base64, Encode) {
  struct Case {
    std::string in, standard, web_safe;
  };
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff", "+/8=", "-_8"},
      {"\xfb\xef\xbe", "++++", "----"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(zelk::Base64Escape(c.in), c.standard);
    EXPECT_EQ(zelk::WebSafeBase64Escape(c.in), c.web_safe);
    std::string out = "old";
    zelk::Base64Escape(c.in, &out);
    EXPECT_EQ(out, c.standard);
    zelk::WebSafeBase64Escape(c.in, &out);
    EXPECT_EQ(out, c.web_safe);
  }
}

TEST(Base64, EncoderNeedsRoomForPadding) {
  using zelk::strings_internal::Base64EscapeInternal;
  using zelk::strings_internal::CalculateBase64EscapedLenInternal;
  for (size_t n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
    const unsigned char src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (bool pad : {false, true}) {
      const size_t len = CalculateBase64EscapedLenInternal(n, pad);
      // Padded output rounds up to whole groups of 4, while unpadded output needs 8n / 6
      // characters, rounded up. For n = 4 that is 8 with padding and (16 + 2) / 3 = 6 without.
      EXPECT_EQ(len, pad ? (n + 2) / 3 * 4 : (4 * n + 2) / 3);
      char buf[32];
      std::memset(buf, '#', sizeof(buf));
      EXPECT_EQ(Base64EscapeInternal(src, n, buf, len, zelk::strings_internal::kBase64Chars, pad),
                len);
      // The encoder adds no terminator: the byte after the result still has the filler, which is
      // not in the Base64 alphabet.
      EXPECT_EQ(buf[len], '#');
      // For n = 0 there is nothing to shorten, and len - 1 would wrap to the largest size_t.
      if (len > 0) {
        // One byte short, the unpadded length among them: nothing is written.
        std::memset(buf, '#', sizeof(buf));
        EXPECT_EQ(
            Base64EscapeInternal(src, n, buf, len - 1, zelk::strings_internal::kBase64Chars, pad),
            0u);
        EXPECT_EQ(buf[0], '#');
        EXPECT_EQ(buf[len - 1], '#');
      }
    }
  }
}

TEST(Base64, EncodedLengthLimitFollowsSizeT) {
  using zelk::strings_internal::CalculateBase64EscapedLenInternal;
  // The largest input whose encoding fits in size_t (0xBFFFFFFD with a
  // 32-bit size_t), and one byte more.
  constexpr size_t kMax = (std::numeric_limits<size_t>::max() - 1) / 4 * 3;
  // kMax is a multiple of 3, so its encoding is exactly 4/3 as long; for a 64-bit size_t that is
  // 2^64 - 4. One more byte starts another group and would need 2^64.
  EXPECT_EQ(CalculateBase64EscapedLenInternal(kMax, true), kMax / 3 * 4);
  // kMax - 1 is two bytes past a multiple of 3, and those two take 3 characters without padding.
  EXPECT_EQ(CalculateBase64EscapedLenInternal(kMax - 1, false), (kMax - 3) / 3 * 4 + 3);
  if (sizeof(size_t) == 4) {
    EXPECT_EQ(kMax, size_t{0xBFFFFFFDu});
  }
  EXPECT_DEATH(
      CalculateBase64EscapedLenInternal(kMax + 1, true),
      "Check input_len <= kMaxSize failed: CalculateBase64EscapedLenInternal\\(\\) overflow");
}

TEST(Base64, Decode) {
  struct Case {
    const char* in;
    bool ok;
    std::string out;
  };
  const Case cases[] = {
      {"", true, ""},
      {"Zg==", true, "f"},
      {"Zg", true, "f"},
      {"Zg..", true, "f"},
      {"Zg=", false, ""},
      {"Zg===", false, ""},
      {"Z", false, ""},
      {"Z===", false, ""},
      {"Zm9v", true, "foo"},
      {"Zm9v=", false, ""},
      {" Z m\n9\tv \r", true, "foo"},
      {"Zm9vYg = = ", true, "foob"},
      {"Zm8=", true, "fo"},
      {"Zm8", true, "fo"},
      {"Zm8==", false, ""},
      {"Zm9v*", false, ""},
      {"Zg==Zg==", false, ""},
      {"Zg== x", false, ""},
      {"-_8", false, ""},
      {"+/8=", true, "\xfb\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string out = "previous";
    EXPECT_EQ(zelk::Base64Unescape(c.in, &out), c.ok);
    // For the failing rows c.out is empty: the old text must be gone even if the error came after
    // some bytes were decoded, as with Zm9v*.
    EXPECT_EQ(out, c.out);
  }
  std::string out;
  EXPECT_TRUE(zelk::WebSafeBase64Unescape("-_8", &out));
  EXPECT_EQ(out, "\xfb\xff");
  // The web-safe table has no + or /. out still holds two bytes from the call above, so the next
  // check shows that it was cleared.
  EXPECT_FALSE(zelk::WebSafeBase64Unescape("+/8", &out));
  EXPECT_EQ(out, "");
}

TEST(Base64, RandomRoundTrip) {
  std::mt19937 rng(static_cast<uint32_t>(zelk_testing::TestSeed()));
  for (int round = 0; round < 500; ++round) {
    std::string in;
    // Lengths from 0 to 69 cover the three remainders modulo 3, and the cast keeps the low 8 bits
    // of each random number.
    for (int n = static_cast<int>(rng() % 70); n > 0; --n) in.push_back(static_cast<char>(rng()));
    std::string decoded;
    ASSERT_TRUE(zelk::Base64Unescape(zelk::Base64Escape(in), &decoded));
    ASSERT_EQ(decoded, in);
    ASSERT_TRUE(zelk::WebSafeBase64Unescape(zelk::WebSafeBase64Escape(in), &decoded));
    ASSERT_EQ(decoded, in);
  }
}

// The text in a heap block of exactly its size, so that AddressSanitizer
// sees any read past its end.
class ExactBuffer {
 public:
  // The block has no terminating NUL, unlike a std::string, whose extra byte would hide a read one
  // past the end.
  explicit ExactBuffer(std::string_view text) : data_(new char[text.size()]), size_(text.size()) {
    std::memcpy(data_.get(), text.data(), size_);
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_;
};

TEST(Base64, EveryTruncationOfValidInput) {
  // The s suffix keeps the leading NUL; a plain literal converted to std::string would be empty.
  const std::string bytes = "\x00\xff\x10zelk base64!"s;
  for (const std::string& full : {zelk::Base64Escape(bytes), zelk::WebSafeBase64Escape(bytes)}) {
    const bool web_safe = full.find('=') == std::string::npos;
    for (size_t n = 0; n <= full.size(); ++n) {
      const ExactBuffer prefix(std::string_view(full).substr(0, n));
      std::string out = "previous";
      const bool ok = web_safe ? zelk::WebSafeBase64Unescape(prefix.view(), &out)
                               : zelk::Base64Unescape(prefix.view(), &out);
      // Alphabet characters only (the padding comes last): k of them decode
      // to the first 6k/8 bytes, except that a lone sixth of a byte fails,
      // and so does padding cut short.
      const size_t k = std::min(n, full.find('='));
      const bool padding_cut = n > k && n < full.size();
      const bool expect_ok = k % 4 != 1 && !padding_cut;
      EXPECT_EQ(ok, expect_ok) << full << " cut to " << n;
      // Six characters carry 36 bits, and 36 / 8 gives 4 whole bytes; the 4 bits left over are
      // dropped.
      EXPECT_EQ(out, expect_ok ? bytes.substr(0, k * 6 / 8) : "") << full << " cut to " << n;
    }
  }
}

TEST(CUnescape, EveryTruncationOfValidInput) {
  const std::string full = "a\\101\x41\xfF\u00e9\U0001F600\n\7\\?z";
  std::string expected;
  ASSERT_TRUE(zelk::CUnescape(full, &expected));
  for (size_t n = 0; n <= full.size(); ++n) {
    const ExactBuffer prefix(std::string_view(full).substr(0, n));
    std::string out = "previous contents, longer than the input";
    std::string error;
    // A cut can still leave valid text with another meaning: a\1 is the start of a\101 and decodes
    // to a and the byte 1. So success is checked only by length, as decoding never makes text
    // longer.
    if (zelk::CUnescape(prefix.view(), &out, &error)) {
      EXPECT_LE(out.size(), n);
    } else {
      EXPECT_FALSE(error.empty()) << n;
      // What was decoded before the fault is a prefix of the full result.
      EXPECT_EQ(expected.compare(0, out.size(), out), 0) << n << ": " << error;
    }
  }
}

TEST(Hex, StrictAndLenient) {
  std::string bytes = "unchanged";
  EXPECT_TRUE(zelk::HexStringToBytes("4a4B", &bytes));
  EXPECT_EQ(bytes, "JK");
  EXPECT_TRUE(zelk::HexStringToBytes("", &bytes));
  EXPECT_EQ(bytes, "");
  for (const char* bad : {"4g", "4", "abc", "g4", " 4a", "4a\n"}) {
    bytes = "unchanged";
    EXPECT_FALSE(zelk::HexStringToBytes(bad, &bytes)) << bad;
    EXPECT_EQ(bytes, "unchanged");
  }
  // The lenient form accepts what the strict one refuses: g counts as 0, giving 4 << 4 = 0x40, and
  // the third character of 4a4 is dropped.
  EXPECT_EQ(zelk::HexStringToBytes(std::string_view("4g")), "\x40");
  EXPECT_EQ(zelk::HexStringToBytes(std::string_view("4a4")), "J");
  EXPECT_EQ(zelk::HexStringToBytes(std::string_view("zz")), "\0"s);
  EXPECT_EQ(zelk::BytesToHexString("\x00\x7f\x80\xff"s), "007f80ff");
  EXPECT_EQ(zelk::BytesToHexString(""), "");
}

// An input whose encoding cannot be sized (2^31 bytes with a 32-bit size_t)
// stops before anything is written, as the other encoders do.  The view is
// never read.
TEST(HexString, EncodedLengthOverflowIsFatal) {
  static const char kByte = 'x';
  // Half the range plus one is the smallest size whose double wraps, to 0. One real byte behind
  // the view is enough, since the size is checked first.
  const std::string_view huge(&kByte, std::numeric_limits<size_t>::max() / 2 + 1);
  EXPECT_DEATH(zelk::BytesToHexString(huge), "BytesToHexString\\(\\) overflow");
}

// Each step of CUnescape on its own: the text after the backslash, the bytes
// it decodes to and how much of the text it consumes, or the start of its
// message.  The steps may not read past `end`, so each text ends there.
TEST(CUnescapeSteps, EachStepDecodesOneEscape) {
  using zelk::strings_internal::UnescapeHex;
  using zelk::strings_internal::UnescapeOctal;
  using zelk::strings_internal::UnescapeOne;
  using zelk::strings_internal::UnescapeStep;
  using zelk::strings_internal::UnescapeUnicode;
  using Step = bool (*)(const char*, const char*, UnescapeStep*);
  struct Case {
    Step step;
    std::string text;
    // A decoded NUL is written as "\0"s, which has length 1, so it still counts as a success.
    std::string bytes;  // empty: fails
    size_t consumed;
    std::string error_prefix;
  };
  const Case cases[] = {
      {UnescapeOctal, "0", "\0"s, 1, ""},
      {UnescapeOctal, "1234", "S", 3, ""},  // three digits at most
      {UnescapeOctal, "78", "\7", 1, ""},
      {UnescapeOctal, "377", "\xff", 3, ""},
      {UnescapeOctal, "400", "", 0, "Value of \\400 exceeds 0xff"},
      {UnescapeHex, "x41z", "A", 3, ""},
      {UnescapeHex, "X0000041", "A", 8, ""},  // every digit is consumed
      {UnescapeHex, "x", "", 0, "String cannot end with \\x"},
      {UnescapeHex, "xg", "", 0, "\\x cannot be followed by a non-hex digit"},
      {UnescapeHex, "x100", "", 0, "Value of \\x100 exceeds 0xff"},
      {UnescapeHex, "x10000000000000041", "", 0, "Value of \\x10000000000000041 exceeds"},
      {UnescapeUnicode, "u00e9!", "\xc3\xa9", 5, ""},
      {UnescapeUnicode, "U0001F600", "\xf0\x9f\x98\x80", 9, ""},
      {UnescapeUnicode, "u12", "", 0, "\\u must be followed by 4 hex digits"},
      {UnescapeUnicode, "u12g4", "", 0, "\\u must be followed by 4 hex digits: \\u12"},
      {UnescapeUnicode, "U00110000", "", 0, "Value of \\U00110000 exceeds Unicode limit"},
      {UnescapeUnicode, "ud800", "", 0, "invalid surrogate character"},
      {UnescapeOne, "n", "\n", 1, ""},
      {UnescapeOne, "\"x", "\"", 1, ""},
      {UnescapeOne, "101", "A", 3, ""},
      {UnescapeOne, "q", "", 0, "Unknown escape sequence: \\q"},
  };
  for (const Case& c : cases) {
    UnescapeStep step;
    const char* const begin = c.text.data();
    const bool ok = c.step(begin, begin + c.text.size(), &step);
    ASSERT_EQ(ok, !c.bytes.empty()) << c.text << ": " << step.error;
    if (ok) {
      EXPECT_EQ(std::string(step.bytes, step.length), c.bytes) << c.text;
      // Counted from the character after the backslash, so the letter x, u or U is included:
      // u00e9! consumes 5 and leaves the exclamation mark.
      EXPECT_EQ(static_cast<size_t>(step.next - begin), c.consumed) << c.text;
    } else {
      EXPECT_EQ(step.error.compare(0, c.error_prefix.size(), c.error_prefix), 0)
          << c.text << ": " << step.error;
    }
  }
  char byte = 0;
  EXPECT_TRUE(zelk::strings_internal::UnescapeSimple('v', &byte));
  EXPECT_EQ(byte, '\v');
  // \0 is an octal escape, which UnescapeOne passes on to UnescapeOctal once this function has
  // refused it.
  EXPECT_FALSE(zelk::strings_internal::UnescapeSimple('0', &byte));
}

}  // namespace
