// The text scanner of decimal-to-binary conversion: splits floating-point
// text into a 64-bit significand and an exponent, without rounding.
//
//   strings_internal::ParsedFloat p =
//       strings_internal::ParseFloat<10>(begin, end, chars_format::general);
//   if (p.end == nullptr) ...                    // not a number
//   // value ~ p.mantissa * 10^p.exponent (or * 2^p.exponent for base 16)

#ifndef ZELK_STRINGS_INTERNAL_CHARCONV_PARSE_H_
#define ZELK_STRINGS_INTERNAL_CHARCONV_PARSE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/base/internal/unaligned_access.h"
#include "zelk/strings/charconv.h"

#if defined(ZELK_HAVE_SSE2)
#include <emmintrin.h>
#endif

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

// Implementation details.

namespace charconv_parse_internal {

// Per-base constants: digit counts and how many powers of two (base 16) or
// ten (base 10) one digit position is worth.
template <int base>
struct Base;

template <>
struct Base<10> {
  static constexpr int kMantissaDigits = kMaxDecimalMantissaDigits;
  static constexpr std::ptrdiff_t kDigitRun = kMaxDecimalDigitRun;
  static constexpr int kExponentPerDigit = 1;
  static inline bool IsExponentMark(char c) { return c == 'e' || c == 'E'; }
  // The digit's value, or a value >= 10 for a non-digit.
  static inline unsigned Digit(char c) { return static_cast<unsigned char>(c) - unsigned{'0'}; }
};

template <>
struct Base<16> {
  static constexpr int kMantissaDigits = kMaxHexMantissaDigits;
  static constexpr std::ptrdiff_t kDigitRun = kMaxHexDigitRun;
  static constexpr int kExponentPerDigit = 4;
  static inline bool IsExponentMark(char c) { return c == 'p' || c == 'P'; }
  static inline unsigned Digit(char c) {
    const unsigned u = static_cast<unsigned char>(c);
    if (u - '0' < 10) return u - '0';
    const unsigned lower = u | 0x20;
    if (lower - 'a' < 6) return lower - 'a' + 10;
    return 16;
  }
};

template <int base>
inline bool IsDigit(char c) {
  return Base<base>::Digit(c) < static_cast<unsigned>(base);
}

// Eight ASCII characters at a time, the first in the lowest byte.
inline uint64_t LoadEight(const char* p) { return base_internal::UnalignedLoadLittleEndian64(p); }

constexpr uint64_t kAllZeros = 0x3030303030303030u;

inline bool IsEightDigits(uint64_t v) {
  // A byte below '0' sets its top bit when 0x30 is subtracted, one above
  // '9' when 0x46 is added (bytes from 0x80 up do either); the lowest such
  // byte is flagged before any borrow or carry it causes can matter.
  return (((v + 0x4646464646464646u) | (v - kAllZeros)) & 0x8080808080808080u) == 0;
}

// Four ASCII characters, the first in the lowest byte.
inline uint32_t LoadFour(const char* p) { return base_internal::UnalignedLoadLittleEndian32(p); }

inline bool IsFourDigits(uint32_t v) {
  // The test of IsEightDigits on four bytes.
  return (((v + 0x46464646u) | (v - 0x30303030u)) & 0x80808080u) == 0;
}

// The value of four decimal digits.
inline uint32_t FourDigitsValue(uint32_t v) {
  v -= 0x30303030u;
  v = v * 10 + (v >> 8);  // bytes 0 and 2 hold two-digit values
  return (v & 0xFF) * 100 + ((v >> 16) & 0xFF);
}

// Skips the decimal digits in [p, end) and returns the first non-digit (or
// end); sets *nonzero when one of them is not '0'.  This is the scan of
// digits beyond the significand, which only matter as "all zeros or not".
inline const char* SkipDecimalDigits(const char* p, const char* end, bool* nonzero) {
#if defined(ZELK_HAVE_SSE2)
  // Sixteen at a time: c + 0x50 maps '0'..'9' to the ten smallest signed
  // bytes, so one signed compare tells digits from everything else.
  __m128i others = _mm_setzero_si128();
  const __m128i zeros = _mm_set1_epi8('0');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(0x50));
    if (_mm_movemask_epi8(_mm_cmplt_epi8(shifted, _mm_set1_epi8(-118))) != 0xFFFF) break;
    others = _mm_or_si128(others, _mm_xor_si128(v, zeros));
    p += 16;
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(others, _mm_setzero_si128())) != 0xFFFF) *nonzero = true;
#endif
  uint64_t others8 = 0;
  while (end - p >= 8) {
    const uint64_t eight = LoadEight(p);
    if (!IsEightDigits(eight)) break;
    others8 |= eight ^ kAllZeros;
    p += 8;
  }
  bool tail_nonzero = others8 != 0;
  for (; p < end && static_cast<unsigned char>(*p) - unsigned{'0'} < 10; ++p)
    tail_nonzero |= *p != '0';
  if (tail_nonzero) *nonzero = true;
  return p;
}

// The value of eight decimal digits, combined pairwise in three multiplies.
inline uint32_t EightDigitsValue(uint64_t v) {
  v -= kAllZeros;
  v = v * 10 + (v >> 8);  // each even byte holds a two-digit value
  v = ((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32)) +
       ((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32))) >>
      32;
  return static_cast<uint32_t>(v);
}

// Reads the run of digits at begin: the first max_digits into *value, the
// rest only scanned (setting *dropped_nonzero if one of them is not '0').
// Stops after kDigitRun + 1 digits; returns the number of digits read.
template <int base>
ZELK_ATTRIBUTE_ALWAYS_INLINE inline std::ptrdiff_t ConsumeDigits(const char* begin, const char* end,
                                                                 int max_digits, uint64_t* value,
                                                                 bool* dropped_nonzero) {
  const char* p = begin;
  uint64_t acc = *value;
  if (base == 10) {
    while (max_digits >= 8 && end - p >= 8) {
      const uint64_t eight = LoadEight(p);
      if (!IsEightDigits(eight)) break;
      acc = acc * 100000000u + EightDigitsValue(eight);
      p += 8;
      max_digits -= 8;
    }
  }
  const char* const kept_end = p + std::min<std::ptrdiff_t>(max_digits, end - p);
  for (unsigned d; p < kept_end && (d = Base<base>::Digit(*p)) < static_cast<unsigned>(base); ++p) {
    acc = acc * base + d;
  }
  *value = acc;
  const char* const scan_end =
      begin + std::min<std::ptrdiff_t>(Base<base>::kDigitRun + 1, end - begin);
  if (base == 10) return SkipDecimalDigits(p, scan_end, dropped_nonzero) - begin;
  bool nonzero = false;
  for (; p < scan_end && IsDigit<base>(*p); ++p) nonzero |= *p != '0';
  if (nonzero) *dropped_nonzero = true;
  return p - begin;
}

inline bool EqualsIgnoreCase(const char* p, const char* lower_word, std::ptrdiff_t n) {
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    if ((static_cast<unsigned char>(p[i]) | 0x20) != static_cast<unsigned char>(lower_word[i])) {
      return false;
    }
  }
  return true;
}

inline bool IsNanPayloadChar(char c) {
  const unsigned u = static_cast<unsigned char>(c);
  return u - '0' < 10 || (u | 0x20) - 'a' < 26 || c == '_';
}

// "inf", "infinity" or "nan" with an optional "(payload)".
inline ParsedFloat ParseInfinityOrNan(const char* begin, const char* end) {
  ParsedFloat result;
  if (end - begin < 3) return result;
  if (EqualsIgnoreCase(begin, "inf", 3)) {
    result.type = FloatType::kInfinity;
    result.end = begin + 3;
    if (end - result.end >= 5 && EqualsIgnoreCase(result.end, "inity", 5)) result.end += 5;
    return result;
  }
  if (EqualsIgnoreCase(begin, "nan", 3)) {
    result.type = FloatType::kNan;
    result.end = begin + 3;
    if (result.end < end && *result.end == '(') {
      const char* p = result.end + 1;
      while (p < end && IsNanPayloadChar(*p)) ++p;
      if (p < end && *p == ')') {
        result.subrange_begin = result.end + 1;
        result.subrange_end = p;
        result.end = p + 1;
      }
    }
  }
  return result;
}

}  // namespace charconv_parse_internal

// ParseFloat itself, inlined into the library's own callers.
template <int base>
ZELK_ATTRIBUTE_ALWAYS_INLINE inline ParsedFloat ParseFloatInline(const char* begin, const char* end,
                                                                 chars_format format) {
  using namespace charconv_parse_internal;
  using B = Base<base>;
  ParsedFloat result;
  if (begin == end) return result;
  if (!IsDigit<base>(*begin) && *begin != '.') return ParseInfinityOrNan(begin, end);

  const char* p = begin;
  const char* const zeros_begin = p;
  while (p < end && *p == '0') ++p;
  if (p - zeros_begin > B::kDigitRun) return result;
  bool saw_digit = p != zeros_begin;

  uint64_t mantissa = 0;
  int digits_left = B::kMantissaDigits;
  bool inexact = false;
  // Digit positions by which the mantissa's last digit is off from units.
  std::ptrdiff_t exponent_adjust = 0;

  std::ptrdiff_t n = ConsumeDigits<base>(p, end, digits_left, &mantissa, &inexact);
  if (n > B::kDigitRun) return result;
  p += n;
  saw_digit |= n > 0;
  const int kept = static_cast<int>(std::min<std::ptrdiff_t>(n, digits_left));
  digits_left -= kept;
  exponent_adjust += n - kept;

  if (p < end && *p == '.') {
    ++p;
    if (mantissa == 0) {
      const char* const fraction_zeros = p;
      while (p < end && *p == '0') ++p;
      if (p - fraction_zeros > B::kDigitRun) return result;
      saw_digit |= p != fraction_zeros;
      exponent_adjust -= p - fraction_zeros;
    }
    n = ConsumeDigits<base>(p, end, digits_left, &mantissa, &inexact);
    if (n > B::kDigitRun) return result;
    p += n;
    saw_digit |= n > 0;
    exponent_adjust -= std::min<std::ptrdiff_t>(n, digits_left);
  }
  if (!saw_digit) return result;
  const char* const digits_end = p;

  const chars_format notation = format & chars_format::general;
  int literal_exponent = 0;
  bool has_exponent = false;
  if (notation != chars_format::fixed && p < end && B::IsExponentMark(*p)) {
    const char* q = p + 1;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) {
      negative = *q == '-';
      ++q;
    }
    const char* const exponent_digits = q;
    while (q < end && *q == '0') ++q;
    int significant = 0;
    for (; q < end && Base<10>::Digit(*q) < 10; ++q) {
      if (significant < kMaxExponentDigits) {
        literal_exponent = literal_exponent * 10 + static_cast<int>(Base<10>::Digit(*q));
        ++significant;
      }
    }
    if (q != exponent_digits) {
      has_exponent = true;
      p = q;
      if (negative) literal_exponent = -literal_exponent;
    }
  }
  if (notation == chars_format::scientific && !has_exponent) return result;

  result.mantissa = mantissa;
  result.literal_exponent = literal_exponent;
  if (mantissa != 0) {
    // |exponent_adjust| <= 2 * kDigitRun, so this fits in an int.
    result.exponent = static_cast<int>(exponent_adjust) * B::kExponentPerDigit + literal_exponent;
  }
  if (inexact) {
    if (base == 10) {
      result.subrange_begin = begin;
      result.subrange_end = digits_end;
    } else {
      result.mantissa |= 1;
    }
  }
  result.end = p;
  return result;
}

}  // namespace strings_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CHARCONV_PARSE_H_
