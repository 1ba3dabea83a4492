// UTF-8 (RFC 3629): the leading byte carries the sequence length in its high
// bits and the top payload bits; each continuation byte is 10xxxxxx.
//
//   U+0000   .. U+007F     0xxxxxxx
//   U+0080   .. U+07FF     110xxxxx 10xxxxxx
//   U+0800   .. U+FFFF     1110xxxx 10xxxxxx 10xxxxxx   (no surrogates)
//   U+10000  .. U+10FFFF   11110xxx 10xxxxxx 10xxxxxx 10xxxxxx

#include "zelk/debugging/internal/utf8_for_code_point.h"

#include <cstdint>

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {
namespace {

constexpr uint64_t kMaxCodePoint = 0x10FFFF;
constexpr uint64_t kFirstSurrogate = 0xD800;
constexpr uint64_t kLastSurrogate = 0xDFFF;

char Continuation(uint64_t code_point, int shift) {
  return static_cast<char>(0x80 | ((code_point >> shift) & 0x3F));
}

}  // namespace

Utf8ForCodePoint::Utf8ForCodePoint(uint64_t code_point) {
  if (code_point < 0x80) {
    bytes[0] = static_cast<char>(code_point);
    length = 1;
  } else if (code_point < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (code_point >> 6));
    bytes[1] = Continuation(code_point, 0);
    length = 2;
  } else if (code_point >= kFirstSurrogate && code_point <= kLastSurrogate) {
    length = 0;
  } else if (code_point < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (code_point >> 12));
    bytes[1] = Continuation(code_point, 6);
    bytes[2] = Continuation(code_point, 0);
    length = 3;
  } else if (code_point <= kMaxCodePoint) {
    bytes[0] = static_cast<char>(0xF0 | (code_point >> 18));
    bytes[1] = Continuation(code_point, 12);
    bytes[2] = Continuation(code_point, 6);
    bytes[3] = Continuation(code_point, 0);
    length = 4;
  }
}

}  // namespace debugging_internal
ZELK_NAMESPACE_END
