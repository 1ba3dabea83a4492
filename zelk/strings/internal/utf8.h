// UTF-8 encoding of wide characters, for the formatter's %lc and %ls.
//
//   char buf[4];
//   zelk::strings_internal::ShiftState state;
//   size_t n = zelk::strings_internal::WideToUtf8(L'\u00e9', buf, state);  // 2
//
// WideToUtf8 accepts UTF-32 code points and UTF-16 surrogate pairs split over
// two calls: the high surrogate writes the first two bytes of the four-byte
// sequence and leaves its low bits in the shift state for the low surrogate.

#ifndef ZELK_STRINGS_INTERNAL_UTF8_H_
#define ZELK_STRINGS_INTERNAL_UTF8_H_

#include <cstddef>
#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

// The longest UTF-8 sequence of one code point.
inline constexpr size_t kMaxEncodedUTF8Size = 4;

// Writes the UTF-8 encoding of the code point utf8_char (at most 0x10FFFF,
// surrogates included) and returns its length, 1 to 4.
size_t EncodeUTF8Char(char* buffer, char32_t utf8_char);

// What WideToUtf8 carries from a high surrogate to the low surrogate that
// completes it.  Both fields are cleared after every complete sequence.
struct ShiftState {
  bool saw_high_surrogate = false;
  uint8_t bits = 0;
};

// Writes the UTF-8 bytes of wc (1 to 4; 2 for each half of a surrogate pair)
// and returns their count, or (size_t)-1 for a low surrogate that follows no
// high surrogate and for values above 0x10FFFF.
size_t WideToUtf8(wchar_t wc, char* buf, ShiftState& s);

}  // namespace strings_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_UTF8_H_
