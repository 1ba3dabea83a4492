// The escaping functions against independent oracles: the C++ compiler
// (escaped text compiled back as string literals) and Python's base64 and
// bytes.hex()/fromhex().  Both fragments are generated at build time.

#include <cstddef>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "zelk/strings/escaping.h"

namespace {

struct Literal {
  const char* text;
  size_t size;
};

struct LiteralCase {
  const unsigned char* bytes;
  size_t size;
  Literal forms[4];  // CEscape, CHexEscape, then the UTF-8-safe forms
};

#include "cescape_literals.inc"

std::string_view View(const unsigned char* p, size_t n) {
  return std::string_view(reinterpret_cast<const char*>(p), n);
}

TEST(EscapingOracle, CompiledLiteralsAreTheOriginalBytes) {
  for (const LiteralCase& c : kLiteralCases) {
    const std::string_view bytes = View(c.bytes, c.size);
    for (const Literal& form : c.forms) {
      // form.text is what the compiler made of our escaped output.
      ASSERT_EQ(std::string_view(form.text, form.size), bytes);
    }
  }
}

#if defined(ZELK_HAVE_PYTHON_ORACLE)
struct EncodeCase {
  const unsigned char* bytes;
  size_t size;
  const char* base64;
  const char* web_safe_base64;
  const char* hex;
};

struct HexCase {
  const char* hex;
  const unsigned char* bytes;
  size_t size;
};

#include "base64_hex_oracle.inc"

TEST(EscapingOracle, Base64AndHexMatchPython) {
  for (const EncodeCase& c : kEncodeCases) {
    const std::string_view bytes = View(c.bytes, c.size);
    ASSERT_EQ(zelk::Base64Escape(bytes), c.base64);
    ASSERT_EQ(zelk::WebSafeBase64Escape(bytes), c.web_safe_base64);
    ASSERT_EQ(zelk::BytesToHexString(bytes), c.hex);
    std::string decoded;
    ASSERT_TRUE(zelk::Base64Unescape(c.base64, &decoded));
    ASSERT_EQ(decoded, bytes);
    ASSERT_TRUE(zelk::WebSafeBase64Unescape(c.web_safe_base64, &decoded));
    ASSERT_EQ(decoded, bytes);
  }
  for (const HexCase& c : kHexCases) {
    std::string decoded;
    ASSERT_TRUE(zelk::HexStringToBytes(c.hex, &decoded)) << c.hex;
    ASSERT_EQ(decoded, View(c.bytes, c.size)) << c.hex;
    ASSERT_EQ(zelk::HexStringToBytes(std::string_view(c.hex)), View(c.bytes, c.size));
  }
}
#endif

}  // namespace
