// Numbers to and from text, without locales and without allocating.
//
//   int v;
//   if (zelk::SimpleAtoi(" -42 ", &v)) ...          // v == -42
//   uint64_t h;
//   zelk::SimpleHexAtoi("0xff", &h);                 // h == 255
//   bool b;
//   zelk::SimpleAtob("Yes", &b);                     // b == true
//
//   char buf[zelk::numbers_internal::kFastToBufferSize];
//   char* end = zelk::numbers_internal::FastIntToBuffer(v, buf);   // "-42"
//   size_t n = zelk::numbers_internal::SixDigitsToBuffer(3.14159265, buf);
//                                                    // "3.14159", like %g
//
// The parsers accept surrounding ASCII whitespace and an optional sign; they
// return false on anything else.  What a failed parse leaves in its output
// differs by family (each function below says so in full):
//   SimpleAtoi, SimpleHexAtoi  always written: 0, the digits read before the
//                              bad character, or the saturated limit
//   SimpleAtof, SimpleAtod     always written: 0
//   SimpleAtob                 left as it was
// Test the result; do not read the output of a failed parse as a value.

#ifndef ZELK_STRINGS_NUMBERS_H_
#define ZELK_STRINGS_NUMBERS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

#include "zelk/base/config.h"
#include "zelk/base/internal/digit_tables.h"
#include "zelk/numeric/int128.h"

ZELK_NAMESPACE_BEGIN
namespace numbers_internal {

// "0123456789abcdef" and its NUL (the library's one table of hex digits).
inline constexpr const char (&kHexChar)[17] = base_internal::kHexDigitsLower;
// "000102...feff": the two-digit lower-case spelling of each byte, and a NUL.
extern const char kHexTable[513];

// Room for any integer of up to 64 bits or any SixDigitsToBuffer output,
// with its NUL: the size of the scratch buffers of StrCat and Substitute.
inline constexpr size_t kFastToBufferSize = 32;
// The longest SixDigitsToBuffer text ("-1.23457e-308") plus its NUL.
inline constexpr size_t kSixDigitsToBufferSize = 16;
// The longest decimal text of a 32-bit or 64-bit integer, with sign and NUL.
inline constexpr size_t kFastInt32ToBufferSize = 12;
inline constexpr size_t kFastInt64ToBufferSize = 22;

using base_internal::PutTwoDigits;

// Write the decimal digits of value (a '-' first when negative) and a NUL;
// return a pointer to the NUL.  The buffer needs kFastInt32ToBufferSize
// (32-bit) or kFastInt64ToBufferSize (64-bit) bytes.
inline char* FastIntToBuffer(uint32_t value, char* buffer) {
  buffer = base_internal::WriteDecimal(value, buffer);
  *buffer = '\0';
  return buffer;
}
inline char* FastIntToBuffer(int32_t value, char* buffer) {
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *buffer++ = '-';
    magnitude = 0u - magnitude;
  }
  buffer = base_internal::WriteDecimal(magnitude, buffer);
  *buffer = '\0';
  return buffer;
}
char* FastIntToBuffer(int64_t value, char* buffer);
char* FastIntToBuffer(uint64_t value, char* buffer);

// Any other integer type, widened to the matching overload.
template <typename T>
char* FastIntToBuffer(T value, char* buffer) {
  static_assert(std::is_integral<T>::value || std::is_enum<T>::value,
                "FastIntToBuffer takes integers");
  using U =
      std::conditional_t<std::is_enum<T>::value, std::underlying_type<T>, std::common_type<T>>;
  using I = typename U::type;
  if constexpr (std::is_signed<I>::value) {
    if constexpr (sizeof(I) <= 4) {
      return FastIntToBuffer(static_cast<int32_t>(value), buffer);
    } else {
      return FastIntToBuffer(static_cast<int64_t>(value), buffer);
    }
  } else {
    if constexpr (sizeof(I) <= 4) {
      return FastIntToBuffer(static_cast<uint32_t>(value), buffer);
    } else {
      return FastIntToBuffer(static_cast<uint64_t>(value), buffer);
    }
  }
}

// Writes d with six significant digits as printf's "%g" does ("nan" without
// a sign for every NaN), and a NUL; returns the length without the NUL.
// The buffer needs kSixDigitsToBufferSize bytes.
size_t SixDigitsToBuffer(double d, char* buffer);

// The 16 lower-case hex digits of value, zero padded, no NUL.
inline void FastHexToBufferZeroPad16(uint64_t value, char* out) {
  for (int i = 7; i >= 0; --i) {
    std::memcpy(out + 2 * i, &kHexTable[2 * (value & 0xff)], 2);
    value >>= 8;
  }
}

// Text to integer in base 2 to 36, or 0 to detect "0x" (16), "0" (8) or
// decimal; base 16 also accepts a "0x" prefix.  Surrounding whitespace and a
// sign are accepted.  *value is always written.  On failure it holds:
//   - 0 for empty or all-space text, a lone sign or prefix, a base outside
//     2 to 36, and a '-' for an unsigned type (even "-0");
//   - the value of the digits before the first bad character, sign applied
//     ("12a" gives 12, "-12a" gives -12);
//   - the type's maximum (or minimum, for '-') when the digits overflow,
//     whatever follows them ("99999999999x" as int32_t gives INT32_MAX).
bool safe_strto8_base(std::string_view text, int8_t* value, int base);
bool safe_strto16_base(std::string_view text, int16_t* value, int base);
bool safe_strto32_base(std::string_view text, int32_t* value, int base);
bool safe_strto64_base(std::string_view text, int64_t* value, int base);
bool safe_strto128_base(std::string_view text, int128* value, int base);
bool safe_strtou8_base(std::string_view text, uint8_t* value, int base);
bool safe_strtou16_base(std::string_view text, uint16_t* value, int base);
bool safe_strtou32_base(std::string_view text, uint32_t* value, int base);
bool safe_strtou64_base(std::string_view text, uint64_t* value, int base);
bool safe_strtou128_base(std::string_view text, uint128* value, int base);

// Dispatches on the width and signedness of T.
template <typename T>
bool safe_strtoi_base(std::string_view text, T* out, int base) {
  if constexpr (std::is_same<T, int128>::value) {
    return safe_strto128_base(text, out, base);
  } else if constexpr (std::is_same<T, uint128>::value) {
    return safe_strtou128_base(text, out, base);
#if defined(ZELK_HAVE_INTRINSIC_INT128)
  } else if constexpr (std::is_same<T, __int128_t>::value) {
    int128 v;
    bool ok = safe_strto128_base(text, &v, base);
    *out = static_cast<__int128_t>(
        (static_cast<__uint128_t>(static_cast<uint64_t>(Int128High64(v))) << 64) | Int128Low64(v));
    return ok;
  } else if constexpr (std::is_same<T, __uint128_t>::value) {
    uint128 v;
    bool ok = safe_strtou128_base(text, &v, base);
    *out = (static_cast<__uint128_t>(Uint128High64(v)) << 64) | Uint128Low64(v);
    return ok;
#endif
  } else {
    static_assert(std::is_integral<T>::value && !std::is_same<T, bool>::value,
                  "SimpleAtoi parses into integer types");
    static_assert(sizeof(T) <= 8, "unsupported integer width");
    if constexpr (std::is_signed<T>::value) {
      if constexpr (sizeof(T) == 1) {
        int8_t v;
        bool ok = safe_strto8_base(text, &v, base);
        *out = static_cast<T>(v);
        return ok;
      } else if constexpr (sizeof(T) == 2) {
        int16_t v;
        bool ok = safe_strto16_base(text, &v, base);
        *out = static_cast<T>(v);
        return ok;
      } else if constexpr (sizeof(T) == 4) {
        int32_t v;
        bool ok = safe_strto32_base(text, &v, base);
        *out = static_cast<T>(v);
        return ok;
      } else {
        int64_t v;
        bool ok = safe_strto64_base(text, &v, base);
        *out = static_cast<T>(v);
        return ok;
      }
    } else {
      if constexpr (sizeof(T) == 1) {
        uint8_t v;
        bool ok = safe_strtou8_base(text, &v, base);
        *out = static_cast<T>(v);
        return ok;
      } else if constexpr (sizeof(T) == 2) {
        uint16_t v;
        bool ok = safe_strtou16_base(text, &v, base);
        *out = static_cast<T>(v);
        return ok;
      } else if constexpr (sizeof(T) == 4) {
        uint32_t v;
        bool ok = safe_strtou32_base(text, &v, base);
        *out = static_cast<T>(v);
        return ok;
      } else {
        uint64_t v;
        bool ok = safe_strtou64_base(text, &v, base);
        *out = static_cast<T>(v);
        return ok;
      }
    }
  }
}

// The common case of SimpleAtoi, kept inline so that it costs no call: plain
// decimal digits with an optional '-' (signed types only), short enough that
// the accumulator cannot overflow.  Returns false, leaving *out alone, for
// anything else (whitespace, '+', more digits, a value out of range), which
// the full parser then decides.
template <typename T>
inline bool ParseShortDecimal(std::string_view text, T* out) {
  using Acc = std::conditional_t<(sizeof(T) > 4), uint64_t, uint32_t>;
  // 19 digits never overflow 64 bits, 9 never overflow 32.
  constexpr size_t kMaxDigits = sizeof(T) > 4 ? 19 : 9;
  const char* p = text.data();
  size_t n = text.size();
  if (n == 0) return false;
  bool negative = false;
  if constexpr (std::is_signed<T>::value) {
    negative = *p == '-';
    p += negative;
    n -= negative;
  }
  if (n == 0 || n > kMaxDigits) return false;
  Acc magnitude = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned digit = static_cast<unsigned char>(p[i]) - unsigned{'0'};
    if (digit > 9) return false;
    magnitude = static_cast<Acc>(magnitude * 10 + digit);
  }
  if constexpr (sizeof(T) < 4 || (sizeof(T) == 8 && std::is_signed<T>::value)) {
    using U = std::make_unsigned_t<T>;
    if (magnitude > Acc{static_cast<U>(std::numeric_limits<T>::max())} + negative) {
      return false;
    }
  }
  *out = static_cast<T>(negative ? Acc{0} - magnitude : magnitude);
  return true;
}

}  // namespace numbers_internal

// Base-10 text to any integer type (including int128 and uint128).
// *out is always written; on failure it holds 0, the partial value or the
// saturated limit, as safe_strto32_base and its siblings above describe:
//   SimpleAtoi("  42\n", &i)  true,  i == 42
//   SimpleAtoi("42abc", &i)   false, i == 42
//   SimpleAtoi("3000000000", &i32)  false, i32 == INT32_MAX
//   SimpleAtoi("-1", &u32)    false, u32 == 0
//   SimpleAtoi("", &i)        false, i == 0
template <typename int_type>
[[nodiscard]] bool SimpleAtoi(std::string_view text, int_type* out) {
  if constexpr (std::is_integral<int_type>::value && !std::is_same<int_type, bool>::value &&
                sizeof(int_type) <= 8) {
    if (numbers_internal::ParseShortDecimal(text, out)) return true;
  }
  return numbers_internal::safe_strtoi_base(text, out, 10);
}

// Base-16 text, with or without a "0x" prefix, to any integer type.  On
// failure *out holds 0, the partial value or the saturated limit, as for
// SimpleAtoi.
template <typename int_type>
[[nodiscard]] bool SimpleHexAtoi(std::string_view text, int_type* out) {
  return numbers_internal::safe_strtoi_base(text, out, 16);
}

// Text to float or double, correctly rounded; built with the
// decimal-to-binary parser (see zelk/strings/charconv.h).  Surrounding
// whitespace and a '+' or '-' are accepted, as are "inf", "infinity" and
// "nan" in any case and hexadecimal ("0x1p-3").  A value too large for the
// type gives true with +/-infinity; one too small gives true with the
// nearest representable value (0 or a subnormal).  *out is always written:
// on failure (empty text, trailing characters, "+-1") it holds 0.
[[nodiscard]] bool SimpleAtof(std::string_view text, float* out);
[[nodiscard]] bool SimpleAtod(std::string_view text, double* out);

// "true", "t", "yes", "y", "1" and "false", "f", "no", "n", "0", in any
// ASCII case and without surrounding whitespace.  out must not be null (a
// null pointer is a fatal check).  Unlike the number parsers, a failure
// leaves *out as it was, so it may be preset to a default:
//   bool verbose = true;
//   (void)SimpleAtob(flag_text, &verbose);  // stays true on bad text
[[nodiscard]] bool SimpleAtob(std::string_view text, bool* out);

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_NUMBERS_H_
