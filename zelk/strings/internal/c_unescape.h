// The steps of CUnescape, one per kind of escape sequence, so that each can
// be tested on its own.  Each reads the escape whose backslash has just been
// passed (`p` points at the character after it) and fills an UnescapeStep.
//
//   strings_internal::UnescapeStep step;
//   const std::string_view text = "x41 rest";
//   if (strings_internal::UnescapeOne(text.data(), text.data() + text.size(), &step)) {
//     // step.bytes[0] == 'A', step.next points at " rest"
//   }

#ifndef ZELK_STRINGS_INTERNAL_C_UNESCAPE_H_
#define ZELK_STRINGS_INTERNAL_C_UNESCAPE_H_

#include <cstddef>
#include <string>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

// One decoded escape: its bytes (one, or up to four for \u and \U, in
// UTF-8) and the first character after it; or, on failure, the message.
struct UnescapeStep {
  char bytes[4];
  size_t length = 0;
  const char* next = nullptr;
  std::string error;
};

// \a \b \f \n \r \t \v \\ \? \' \": true with the byte, false for any other
// character (nothing is written).
bool UnescapeSimple(char c, char* out);

// \0 to \377: one to three octal digits at p.
bool UnescapeOctal(const char* p, const char* end, UnescapeStep* step);

// \x (or \X) and every hex digit after it, at most 0xff; p points at the x.
bool UnescapeHex(const char* p, const char* end, UnescapeStep* step);

// \u with four hex digits or \U with eight, a code point of at most
// 0x10FFFF and no surrogate, written as UTF-8; p points at the u or U.
bool UnescapeUnicode(const char* p, const char* end, UnescapeStep* step);

// Any escape: dispatches on *p (p < end) to the steps above.
bool UnescapeOne(const char* p, const char* end, UnescapeStep* step);

}  // namespace strings_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_C_UNESCAPE_H_
