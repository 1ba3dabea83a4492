// Correctly rounded text-to-floating-point conversion, without locales.
//
//   double d;
//   auto [ptr, ec] = zelk::from_chars(text.data(), text.data() + text.size(), d);
//   if (ec == std::errc()) ...                 // d holds the nearest double
//
//   float f;
//   zelk::from_chars(p, end, f, zelk::chars_format::hex);   // "1.8p3" is 12
//
//   double v;
//   if (zelk::SimpleAtod(" +1e999 ", &v)) ...   // v is +infinity
//
// from_chars reads decimal or hexadecimal floating-point text, "inf",
// "infinity" and "nan" (with an optional "(chars)"), in any case, with an
// optional leading '-' (no '+' and no whitespace).  Every result is rounded
// to nearest, ties to even.  In the default `general` format a "0x" prefix
// selects hexadecimal, like strtod.
//
// Results: ec == errc() with ptr after the number; errc::invalid_argument
// with ptr == first and value untouched when there is no number; and
// errc::result_out_of_range with ptr after the number and value set to
// +-0 (underflow) or +-the largest finite value (overflow).

#ifndef ZELK_STRINGS_CHARCONV_H_
#define ZELK_STRINGS_CHARCONV_H_

#include <string_view>
#include <system_error>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

enum class chars_format {
  scientific = 1,
  fixed = 2,
  hex = 4,
  general = fixed | scientific,
};

struct from_chars_result {
  const char* ptr;
  std::errc ec;
};

from_chars_result from_chars(const char* first, const char* last, double& value,
                             chars_format fmt = chars_format::general);
from_chars_result from_chars(const char* first, const char* last, float& value,
                             chars_format fmt = chars_format::general);

constexpr chars_format operator&(chars_format lhs, chars_format rhs) {
  return static_cast<chars_format>(static_cast<int>(lhs) & static_cast<int>(rhs));
}
constexpr chars_format operator|(chars_format lhs, chars_format rhs) {
  return static_cast<chars_format>(static_cast<int>(lhs) | static_cast<int>(rhs));
}
constexpr chars_format operator^(chars_format lhs, chars_format rhs) {
  return static_cast<chars_format>(static_cast<int>(lhs) ^ static_cast<int>(rhs));
}
constexpr chars_format operator~(chars_format arg) {
  return static_cast<chars_format>(~static_cast<int>(arg));
}
inline chars_format& operator&=(chars_format& lhs, chars_format rhs) { return lhs = lhs & rhs; }
inline chars_format& operator|=(chars_format& lhs, chars_format rhs) { return lhs = lhs | rhs; }
inline chars_format& operator^=(chars_format& lhs, chars_format rhs) { return lhs = lhs ^ rhs; }

// Whole-text conversions: surrounding ASCII whitespace and one leading '+'
// are accepted, fixed and scientific notation (and "0x" hexadecimal) alike.
// A value too large for the type gives +-infinity, one too small +-0; both
// succeed.  On failure *out is 0.
[[nodiscard]] bool SimpleAtof(std::string_view text, float* out);
[[nodiscard]] bool SimpleAtod(std::string_view text, double* out);

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_CHARCONV_H_
