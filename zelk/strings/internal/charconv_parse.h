// The text scanner of decimal-to-binary conversion: splits floating-point
// text into a 64-bit significand and an exponent, without rounding.
//
//   strings_internal::ParsedFloat p =
//       strings_internal::ParseFloat<10>(begin, end, chars_format::general);
//   if (p.end == nullptr) ...                    // not a number
//   // value ~ p.mantissa * 10^p.exponent (or * 2^p.exponent for base 16)

#ifndef ZELK_STRINGS_INTERNAL_CHARCONV_PARSE_H_
#define ZELK_STRINGS_INTERNAL_CHARCONV_PARSE_H_

#include <cstdint>

#include "zelk/base/config.h"
#include "zelk/strings/charconv.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

// Significand digits kept in ParsedFloat::mantissa.
inline constexpr int kMaxDecimalMantissaDigits = 19;
inline constexpr int kMaxHexMantissaDigits = 15;
// Longest run of digits (or of zeros after the point) accepted; beyond it the
// exponent arithmetic could overflow an int and parsing fails.
inline constexpr int kMaxDecimalDigitRun = 50000000;
inline constexpr int kMaxHexDigitRun = kMaxDecimalDigitRun / 4;
// Exponent digits that count; further ones are read and ignored.
inline constexpr int kMaxExponentDigits = 9;

enum class FloatType { kNumber, kInfinity, kNan };

struct ParsedFloat {
  // The first significant digits as an integer.  For base 16, if any later
  // digit is non-zero the lowest bit is set as a sticky bit.
  uint64_t mantissa = 0;
  // mantissa * base^exponent (base 10) or mantissa * 2^exponent (base 16)
  // approximates the value; 0 when the mantissa is 0.
  int exponent = 0;
  // The exponent as written after 'e' or 'p' (0 when absent).
  int literal_exponent = 0;
  FloatType type = FloatType::kNumber;
  // Base 10 with non-zero digits beyond the mantissa: all the digit text
  // (with its '.'), for exact rounding.  kNan: the text between the
  // parentheses.  Otherwise null.
  const char* subrange_begin = nullptr;
  const char* subrange_end = nullptr;
  // One past the last character consumed; null if the text is no number.
  const char* end = nullptr;
};

template <int base>
ParsedFloat ParseFloat(const char* begin, const char* end, chars_format format);

extern template ParsedFloat ParseFloat<10>(const char*, const char*, chars_format);
extern template ParsedFloat ParseFloat<16>(const char*, const char*, chars_format);

}  // namespace strings_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CHARCONV_PARSE_H_
