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

#include <cfloat>
#include <cstdint>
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

namespace charconv_internal {

// The full parser behind from_chars.
from_chars_result FromCharsFull(const char* first, const char* last, double& value,
                                chars_format fmt);
from_chars_result FromCharsFull(const char* first, const char* last, float& value,
                                chars_format fmt);

// Short plain decimals, "-?[0-9]+(\.[0-9]+)?" with at most 15 digits (7 for
// float) and nothing after them that could continue a number, parsed in the
// caller: the digits are exact in T and so is the power of ten, so one
// correctly rounded division gives the nearest value, as the full parser
// does.  Anything else returns false and is left to the full parser.
template <typename T>
inline bool FromCharsShortDecimal(const char* first, const char* last, T& value, const char** end) {
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
  constexpr int kMaxDigits = sizeof(T) == 8 ? 15 : 7;
  static constexpr T kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  int count = 0;
  const auto read_run = [&]() {
    const char* const begin = p;
    for (unsigned d; p != last && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p) {
      if (++count > kMaxDigits) return -1;
      digits = digits * 10 + d;
    }
    return static_cast<int>(p - begin);
  };
  if (read_run() <= 0) return false;
  int fraction = 0;
  if (p != last && *p == '.') {
    ++p;
    fraction = read_run();
    if (fraction <= 0) return false;
  }
  if (p != last) {
    const char c = *p;
    if (c == '.' || c == 'e' || c == 'E' || c == 'x' || c == 'X') return false;
  }
  const T magnitude = static_cast<T>(digits) / kPowersOfTen[fraction];
  value = negative ? -magnitude : magnitude;
  *end = p;
  return true;
#else
  (void)first, (void)last, (void)value, (void)end;
  return false;
#endif
}

// Short plain decimals take the inline path; everything else the full parser.
template <typename T>
inline from_chars_result FromCharsShortOrFull(const char* first, const char* last, T& value,
                                              chars_format fmt) {
  const char* end;
  if ((fmt == chars_format::general || fmt == chars_format::fixed) &&
      FromCharsShortDecimal(first, last, value, &end)) {
    return {end, std::errc()};
  }
  return FromCharsFull(first, last, value, fmt);
}

}  // namespace charconv_internal

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format fmt = chars_format::general) {
  return charconv_internal::FromCharsShortOrFull(first, last, value, fmt);
}

inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format fmt = chars_format::general) {
  return charconv_internal::FromCharsShortOrFull(first, last, value, fmt);
}

// Whole-text conversions: surrounding ASCII whitespace and one leading '+'
// are accepted, fixed and scientific notation (and "0x" hexadecimal) alike.
// A value too large for the type gives +-infinity, one too small +-0; both
// succeed.  On failure *out is 0.
[[nodiscard]] bool SimpleAtof(std::string_view text, float* out);
[[nodiscard]] bool SimpleAtod(std::string_view text, double* out);

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_CHARCONV_H_
