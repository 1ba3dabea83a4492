// The UTF-8 encoding of one Unicode scalar value, computed without tables or
// library calls so that signal handlers may use it.
//
//   zelk::debugging_internal::Utf8ForCodePoint utf8(0x1F980);
//   if (utf8.ok()) Write(utf8.bytes, utf8.length);  // F0 9F A6 80
//
// Surrogates (U+D800 to U+DFFF) and values above U+10FFFF are not scalar
// values; for them `length` is 0 and ok() is false.

#ifndef ZELK_DEBUGGING_INTERNAL_UTF8_FOR_CODE_POINT_H_
#define ZELK_DEBUGGING_INTERNAL_UTF8_FOR_CODE_POINT_H_

#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

struct Utf8ForCodePoint {
  // Takes 64 bits so that a caller's oversized value is rejected here rather
  // than truncated into a valid one.
  explicit Utf8ForCodePoint(uint64_t code_point);

  bool ok() const { return length != 0; }

  // The encoded bytes; only the first `length` are meaningful.
  char bytes[4] = {};
  // 1 to 4, or 0 when the code point has no encoding.
  uint32_t length = 0;
};

}  // namespace debugging_internal
ZELK_NAMESPACE_END

#endif  // ZELK_DEBUGGING_INTERNAL_UTF8_FOR_CODE_POINT_H_
