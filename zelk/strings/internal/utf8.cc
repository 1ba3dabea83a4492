// EncodeUTF8Char and WideToUtf8: code points and wide characters as UTF-8 bytes.

#include "zelk/strings/internal/utf8.h"

// Writes code points as UTF-8 and splits the four-byte form over two calls when the input is a
// surrogate pair. WideToUtf8 handles the surrogates itself and hands other values up to 0x10FFFF
// to EncodeUTF8Char. The caller must pass the same ShiftState for a whole text, because the low
// half needs the two bits that the high half left there.
ZELK_NAMESPACE_BEGIN
namespace strings_internal {

size_t EncodeUTF8Char(char* buffer, char32_t utf8_char) {
  const uint32_t c = static_cast<uint32_t>(utf8_char);
  if (c <= 0x7F) {
    buffer[0] = static_cast<char>(c);
    return 1;
  }
  if (c <= 0x7FF) {
    buffer[0] = static_cast<char>(0xC0 | (c >> 6));
    buffer[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c <= 0xFFFF) {
    buffer[0] = static_cast<char>(0xE0 | (c >> 12));
    buffer[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    buffer[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  buffer[0] = static_cast<char>(0xF0 | ((c >> 18) & 0x07));
  buffer[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  buffer[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  buffer[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

size_t WideToUtf8(wchar_t wc, char* buf, ShiftState& s) {
  const uint32_t v = static_cast<uint32_t>(wc);
  if (v >= 0xD800 && v <= 0xDBFF) {
    // The pair encodes 0x10000 + ((v & 0x3FF) << 10) + low; its plane
    // (bits 16-20 of the code point) is h + 1, where h = (v >> 6) & 0xF.
    const uint32_t plane = ((v >> 6) & 0xF) + 1;
    // For D83D the plane is 1, so the bytes are F0 9F and bits keeps 1.
    buf[0] = static_cast<char>(0xF0 | (plane >> 2));
    buf[1] = static_cast<char>(0x80 | ((plane & 3) << 4) | ((v >> 2) & 0xF));
    s.bits = static_cast<uint8_t>(v & 3);
    s.saw_high_surrogate = true;
    return 2;
  }
  if (v >= 0xDC00 && v <= 0xDFFF) {
    if (!s.saw_high_surrogate) return static_cast<size_t>(-1);
    // After D83D, DE00 gives 0x80 | 0x10 | 8 = 98, then 80.
    buf[0] = static_cast<char>(0x80 | ((s.bits & 3) << 4) | ((v >> 6) & 0xF));
    buf[1] = static_cast<char>(0x80 | (v & 0x3F));
    s = ShiftState();
    return 2;
  }
  // Any other value drops a pending high surrogate, so a later low one fails.
  s = ShiftState();
  if (v > 0x10FFFF) return static_cast<size_t>(-1);
  return EncodeUTF8Char(buf, static_cast<char32_t>(v));
}

}  // namespace strings_internal
ZELK_NAMESPACE_END
