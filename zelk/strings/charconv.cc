// from_chars and SimpleAtod: Eisel-Lemire, exact small cases and big-integer rounding.

#include "zelk/strings/charconv.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

#include "zelk/base/attributes.h"
#include "zelk/numeric/int128.h"
#include "zelk/strings/ascii.h"
#include "zelk/strings/internal/charconv_bigint.h"
#include "zelk/strings/internal/charconv_parse.h"
#include "zelk/strings/internal/pow10_table.h"

// Decimal text becomes a double (or float) in up to three steps:
//
//  1. A significand of at most 53 (24) bits with a power of ten that is
//     exact in the type takes one multiplication or division (Clinger).
//     Other significands of up to 19 digits go to Eisel-Lemire: the
//     significand times the 128-bit table entry for its power of ten.
//     Because the entries are truncated, the product is a lower bound short
//     by less than one unit of the significand; when the bits that decide
//     the rounding cannot be disturbed by that error, the result is exact.
//     Otherwise, and for subnormal or overflowing results, it gives up.
//  2. One 64x128-bit product bounded on both sides (the bounds account for
//     the truncated table and for digits cut from the significand).  When
//     both bounds round to the same value, that is the answer.
//  3. Otherwise the value lies within a hair of a halfway point, and an
//     exact big-integer comparison of the text with that point decides.

ZELK_NAMESPACE_BEGIN
namespace {

using strings_internal::FloatType;
using strings_internal::kPower10MantissaHigh;
using strings_internal::kPower10MantissaLow;
using strings_internal::kPower10TableMin;
using strings_internal::ParsedFloat;
using strings_internal::Power10Exponent;

template <typename T>
struct FloatTraits;

// A value is mantissa * 2^exponent with mantissa < 2^kMantissaBits.
template <>
struct FloatTraits<double> {
  using Bits = uint64_t;
  static constexpr int kMantissaBits = 53;
  static constexpr int kMinExponent = -1074;  // of the subnormals
  static constexpr int kMaxExponent = 971;    // of the largest finite value
  static constexpr int kExponentBias = 1023;
  // Decimal exponents q outside these give 0 or overflow for any 19-digit
  // significand m (m * 10^q).
  static constexpr int kMinDecimalExponent = -342;
  static constexpr int kMaxDecimalExponent = 308;
  static double Nan(const char* payload) { return std::nan(payload); }
};

template <>
struct FloatTraits<float> {
  using Bits = uint32_t;
  static constexpr int kMantissaBits = 24;
  static constexpr int kMinExponent = -149;
  static constexpr int kMaxExponent = 104;
  static constexpr int kExponentBias = 127;
  static constexpr int kMinDecimalExponent = -64;
  static constexpr int kMaxDecimalExponent = 38;
  static float Nan(const char* payload) { return std::nanf(payload); }
};

template <typename T>
T FromBits(typename FloatTraits<T>::Bits bits) {
  T value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// mantissa * 2^exponent; mantissa is below 2^kMantissaBits and, if below
// 2^(kMantissaBits - 1), exponent is kMinExponent.
template <typename T>
T Compose(uint64_t mantissa, int exponent, bool negative) {
  using Traits = FloatTraits<T>;
  using Bits = typename Traits::Bits;
  constexpr uint64_t kHidden = uint64_t{1} << (Traits::kMantissaBits - 1);
  const Bits biased =
      mantissa < kHidden ? 0 : static_cast<Bits>(exponent - Traits::kMinExponent + 1);
  Bits bits = static_cast<Bits>((Bits{biased} << (Traits::kMantissaBits - 1)) |
                                static_cast<Bits>(mantissa & (kHidden - 1)));
  if (negative) bits |= Bits{1} << (sizeof(Bits) * 8 - 1);
  return FromBits<T>(bits);
}

template <typename T>
void SetOverflow(bool negative, T* value, std::errc* ec) {
  *value = negative ? -std::numeric_limits<T>::max() : std::numeric_limits<T>::max();
  *ec = std::errc::result_out_of_range;
}

template <typename T>
void SetUnderflow(bool negative, T* value, std::errc* ec) {
  *value = negative ? -T{0} : T{0};
  *ec = std::errc::result_out_of_range;
}

int BitWidth(uint128 v) {
  const uint64_t hi = Uint128High64(v);
  const uint64_t lo = Uint128Low64(v);
  if (hi != 0) return 128 - __builtin_clzll(hi);
  return lo == 0 ? 0 : 64 - __builtin_clzll(lo);
}

// A candidate result: mantissa * 2^exponent in the type's format (the
// mantissa may be 0, and exponent may exceed kMaxExponent).
struct Candidate {
  uint64_t mantissa;
  int exponent;
};

enum class Rounding { kTowardZero, kNearestEven };

// v * 2^e (v != 0) cut to the type's precision, subnormals included.
template <typename T>
ZELK_ATTRIBUTE_ALWAYS_INLINE inline Candidate Round(uint128 v, int e, Rounding mode) {
  using Traits = FloatTraits<T>;
  const int bits = BitWidth(v);
  int shift = bits - Traits::kMantissaBits;
  if (e + shift < Traits::kMinExponent) shift = Traits::kMinExponent - e;
  Candidate c{0, e + shift};
  if (shift <= 0) {
    c.mantissa = Uint128Low64(v) << -shift;
    return c;
  }
  if (shift > bits) return c;  // below half of the smallest step
  const bool nearest = mode == Rounding::kNearestEven;
  if (shift == bits) {
    // Only the rounding bit is left: v is in [2^(bits-1), 2^bits).
    c.mantissa = nearest && v > (uint128(1) << (bits - 1)) ? 1 : 0;
  } else {
    c.mantissa = Uint128Low64(v >> shift);
    if (nearest) {
      const uint128 dropped = v & ((uint128(1) << shift) - 1);
      const uint128 half = uint128(1) << (shift - 1);
      if (dropped > half || (dropped == half && (c.mantissa & 1))) ++c.mantissa;
    }
  }
  if (c.mantissa == uint64_t{1} << Traits::kMantissaBits) {
    c.mantissa >>= 1;
    ++c.exponent;
  }
  return c;
}

template <typename T>
void Store(Candidate c, bool negative, T* value, std::errc* ec) {
  if (c.mantissa == 0) {
    SetUnderflow(negative, value, ec);
  } else if (c.exponent > FloatTraits<T>::kMaxExponent) {
    SetOverflow(negative, value, ec);
  } else {
    *value = Compose<T>(c.mantissa, c.exponent, negative);
  }
}

bool SameResult(Candidate a, Candidate b, int max_exponent) {
  if (a.exponent > max_exponent && b.exponent > max_exponent) return true;
  return a.mantissa == b.mantissa && (a.mantissa == 0 || a.exponent == b.exponent);
}

struct Product {
  uint64_t hi;
  uint64_t lo;
};

inline Product Multiply64(uint64_t a, uint64_t b) {
#if defined(ZELK_HAVE_INTRINSIC_INT128)
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return {static_cast<uint64_t>(p >> 64), static_cast<uint64_t>(p)};
#else
  const uint64_t a_lo = a & 0xffffffffu, a_hi = a >> 32;
  const uint64_t b_lo = b & 0xffffffffu, b_hi = b >> 32;
  const uint64_t ll = a_lo * b_lo, lh = a_lo * b_hi, hl = a_hi * b_lo, hh = a_hi * b_hi;
  const uint64_t middle = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
  return {hh + (lh >> 32) + (hl >> 32) + (middle >> 32), (middle << 32) | (ll & 0xffffffffu)};
#endif
}

// The Eisel-Lemire fast path for an exact significand m != 0 and a decimal
// exponent within the table.  False when it cannot decide.
template <typename T>
inline bool EiselLemire(uint64_t m, int q, bool negative, T* value) {
  using Traits = FloatTraits<T>;
  const int index = q - kPower10TableMin;
  const int leading_zeros = __builtin_clzll(m);
  m <<= leading_zeros;
  // Bits of the high word below the rounding bit (one more when the
  // product's top bit is set).
  constexpr int kLowBits = 64 - Traits::kMantissaBits - 2;
  constexpr uint64_t kLowMask = (uint64_t{1} << kLowBits) - 1;

  Product x = Multiply64(m, kPower10MantissaHigh[index]);
  // The product is low by less than m (units of its low word): only if that
  // could carry into the bits we keep is the table's second word needed.
  if ((x.hi & 0x1ff) == 0x1ff && x.lo + m < x.lo) {
    const Product y = Multiply64(m, kPower10MantissaLow[index]);
    uint64_t merged_hi = x.hi;
    const uint64_t merged_lo = x.lo + y.hi;
    if (merged_lo < x.lo) ++merged_hi;
    if ((merged_hi & 0x1ff) == 0x1ff && merged_lo + 1 == 0 && y.lo + m < y.lo) return false;
    x = {merged_hi, merged_lo};
  }
  const int top_bit = static_cast<int>(x.hi >> 63);
  uint64_t mantissa = x.hi >> (kLowBits + top_bit);
  int biased_exponent =
      Power10Exponent(q) + 63 + Traits::kExponentBias - leading_zeros - (1 - top_bit);
  // Exactly halfway between two values, as far as the product shows: the
  // true value may be a little above, so the tie cannot be broken here.
  if (x.lo == 0 && (x.hi & kLowMask) == 0 && (mantissa & 3) == 1) return false;
  mantissa += mantissa & 1;
  mantissa >>= 1;
  if (mantissa >> Traits::kMantissaBits) {
    mantissa >>= 1;
    ++biased_exponent;
  }
  constexpr int kMaxBiased = 2 * Traits::kExponentBias;
  if (biased_exponent < 1 || biased_exponent > kMaxBiased) return false;
  *value = Compose<T>(
      mantissa, biased_exponent - Traits::kExponentBias - (Traits::kMantissaBits - 1), negative);
  return true;
}

// Clinger's exact case: a significand of at most kMantissaBits bits and a
// power of ten that is itself exact in T give the correctly rounded result
// with one multiplication or division.  (Eisel-Lemire gives up on many of
// these short values: a truncated table entry leaves the product just below
// a value with few significant bits.)
template <typename T>
inline bool ExactSmall(uint64_t m, int q, bool negative, T* value) {
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
  constexpr int kMaxExactPower = sizeof(T) == 8 ? 22 : 10;
  static constexpr T kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (m >> FloatTraits<T>::kMantissaBits != 0 || q < -kMaxExactPower || q > kMaxExactPower) {
    return false;
  }
  T v = static_cast<T>(m);
  v = q < 0 ? v / kPowers[-q] : v * kPowers[q];
  *value = negative ? -v : v;
  return true;
#else
  (void)m, (void)q, (void)negative, (void)value;
  return false;
#endif
}

// Whether the exact decimal value of `parsed` lies above the midpoint between
// guess * 2^exponent and its successor (or on it, with guess odd).
bool MustRoundUp(const ParsedFloat& parsed, uint64_t guess, int exponent) {
  // 768 digits hold every decimal expansion of a midpoint between doubles;
  // 84 words hold the products below for every value in range.
  constexpr int kSignificantDigits = 768;
  strings_internal::BigUnsigned<84> exact;
  const int x = exact.ReadFloatMantissa(parsed, kSignificantDigits);
  strings_internal::BigUnsigned<84> midpoint(2 * guess + 1);
  const int midpoint_exponent = exponent - 1;
  // exact * 10^x against midpoint * 2^midpoint_exponent, with the power of
  // five moved to the side where it is a multiplier.
  if (x >= 0) {
    exact.MultiplyByFiveToTheNth(x);
  } else {
    midpoint.MultiplyByFiveToTheNth(-x);
  }
  if (x > midpoint_exponent) {
    exact.ShiftLeft(x - midpoint_exponent);
  } else {
    midpoint.ShiftLeft(midpoint_exponent - x);
  }
  const int order = strings_internal::Compare(exact, midpoint);
  return order > 0 || (order == 0 && (guess & 1) != 0);
}

// The product tier and, when it cannot decide, the exact tier.
template <typename T>
ZELK_ATTRIBUTE_NOINLINE void ConvertDecimalSlow(const ParsedFloat& parsed, bool negative, T* value,
                                                std::errc* ec) {
  using Traits = FloatTraits<T>;
  const int q = parsed.exponent;
  const bool inexact = parsed.subrange_begin != nullptr;
  // The product of the normalised significand with the table's high word.
  const int leading_zeros = __builtin_clzll(parsed.mantissa);
  const uint64_t m = parsed.mantissa << leading_zeros;
  const uint64_t power = kPower10MantissaHigh[q - kPower10TableMin];
  const uint128 wide = uint128(m) * power;
  int e = Power10Exponent(q) - 64 - leading_zeros;  // value ~ wide * 2^e
  uint128 lower = wide;
  uint128 upper = wide;
  if (inexact || q < 0 || q > 27) {
    // The value is at least wide and below wide + error: the truncated
    // table word is short by less than 1 (error m); cut digits add less
    // than one unit of the significand (error (power + 1) << leading_zeros).
    // Scaled down by 2^8 so the upper bound cannot wrap.
    uint128 error = m;
    if (inexact) error += (uint128(power) + 1) << leading_zeros;
    lower = wide >> 8;
    upper = lower + (error >> 8) + 1;
    e += 8;
  }
  const Candidate low = Round<T>(lower, e, Rounding::kNearestEven);
  const Candidate high = Round<T>(upper, e, Rounding::kNearestEven);
  if (SameResult(low, high, Traits::kMaxExponent)) return Store(low, negative, value, ec);

  // A halfway point lies between the bounds.
  Candidate guess = Round<T>(lower, e, Rounding::kTowardZero);
  if (MustRoundUp(parsed, guess.mantissa, guess.exponent)) {
    if (++guess.mantissa == uint64_t{1} << Traits::kMantissaBits) {
      guess.mantissa >>= 1;
      ++guess.exponent;
    }
  }
  Store(guess, negative, value, ec);
}

template <typename T>
inline void ConvertDecimal(const ParsedFloat& parsed, bool negative, T* value, std::errc* ec) {
  using Traits = FloatTraits<T>;
  const int q = parsed.exponent;
  if (q < Traits::kMinDecimalExponent) return SetUnderflow(negative, value, ec);
  if (q > Traits::kMaxDecimalExponent) return SetOverflow(negative, value, ec);
  if (parsed.subrange_begin == nullptr && (ExactSmall(parsed.mantissa, q, negative, value) ||
                                           EiselLemire(parsed.mantissa, q, negative, value))) {
    return;
  }
  ConvertDecimalSlow(parsed, negative, value, ec);
}

template <typename T>
ZELK_ATTRIBUTE_NOINLINE void ConvertHex(const ParsedFloat& parsed, bool negative, T* value,
                                        std::errc* ec) {
  Store(Round<T>(uint128(parsed.mantissa), parsed.exponent, Rounding::kNearestEven), negative,
        value, ec);
}

template <typename T>
ZELK_ATTRIBUTE_NOINLINE T MakeNan(const ParsedFloat& parsed, bool negative) {
  // Payloads too long for the buffer give the plain NaN.
  char payload[128] = {};
  if (parsed.subrange_begin != nullptr) {
    const std::size_t n = static_cast<std::size_t>(parsed.subrange_end - parsed.subrange_begin);
    if (n < sizeof(payload)) std::memcpy(payload, parsed.subrange_begin, n);
  }
  // The C library declares nan() as reading no memory, which would let the
  // compiler drop the copy above; the barrier keeps it.
  __asm__ __volatile__("" : : "r"(payload) : "memory");
  return std::copysign(FloatTraits<T>::Nan(payload), negative ? T{-1} : T{1});
}

template <typename T>
inline void ConvertParsed(const ParsedFloat& parsed, int base, bool negative, T* value,
                          std::errc* ec) {
  switch (parsed.type) {
    case FloatType::kInfinity:
      *value = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
      return;
    case FloatType::kNan:
      *value = MakeNan<T>(parsed, negative);
      return;
    case FloatType::kNumber:
      break;
  }
  if (parsed.mantissa == 0) {
    *value = negative ? -T{0} : T{0};
  } else if (base == 16) {
    ConvertHex(parsed, negative, value, ec);
  } else {
    ConvertDecimal(parsed, negative, value, ec);
  }
}

// Reads an exponent of at most four digits after the 'e' or 'E' at *p into
// *literal, advancing *p past it (a mark without digits is not consumed).
// False when the exponent is longer.
ZELK_ATTRIBUTE_ALWAYS_INLINE inline bool ReadShortExponent(const char** p, const char* last,
                                                           int* literal) {
  const char* q = *p + 1;
  const bool negative_exponent = q < last && *q == '-';
  if (q < last && (*q == '-' || *q == '+')) ++q;
  const char* const exponent_begin = q;
  int v = 0;
  for (unsigned d; q < last && (d = static_cast<unsigned char>(*q) - unsigned{'0'}) < 10; ++q) {
    v = v * 10 + static_cast<int>(d);
    if (q - exponent_begin >= 4) return false;
  }
  if (q != exponent_begin) {
    *literal = negative_exponent ? -v : v;
    *p = q;
  }
  return true;
}

// The rest of a significand longer than 19 digits, of which m holds the
// first 19 (starting at a non-zero digit) and p points at the first digit
// cut; fraction_begin is null while p is still before the point.  The cut
// digits only matter as "all zeros or not" until the slower tiers need the
// text.  False sends the text to the full parser.
template <typename T>
ZELK_ATTRIBUTE_NOINLINE bool FinishLongDecimal(const char* text_begin, const char* integer_begin,
                                               const char* fraction_begin, const char* p,
                                               const char* last, uint64_t m, int exponent,
                                               bool negative, T* value, from_chars_result* result) {
  using strings_internal::kMaxDecimalDigitRun;
  using strings_internal::charconv_parse_internal::SkipDecimalDigits;
  bool dropped_nonzero = false;
  if (fraction_begin == nullptr) {
    // Every cut digit before the point raises the exponent.
    const char* const dropped_begin = p;
    p = SkipDecimalDigits(p, last, &dropped_nonzero);
    if (p - integer_begin > kMaxDecimalDigitRun) return false;
    exponent += static_cast<int>(p - dropped_begin);
    if (p < last && *p == '.') fraction_begin = ++p;
  }
  if (fraction_begin != nullptr) {
    p = SkipDecimalDigits(p, last, &dropped_nonzero);
    if (p - fraction_begin > kMaxDecimalDigitRun) return false;
  }
  ParsedFloat parsed;
  parsed.mantissa = m;
  if (dropped_nonzero) {
    parsed.subrange_begin = text_begin;
    parsed.subrange_end = p;
  }
  if (p < last && (*p == 'e' || *p == 'E') &&
      !ReadShortExponent(&p, last, &parsed.literal_exponent)) {
    return false;
  }
  parsed.exponent = exponent + parsed.literal_exponent;
  parsed.end = p;
  *result = {p, std::errc()};
  ConvertDecimal(parsed, negative, value, &result->ec);
  return true;
}

// Plain decimal text in the general format with a short exponent, scanned
// once.  Up to 19 significant digits go to the fast tier straight from
// registers; longer significands to FinishLongDecimal.  False (with nothing
// stored) sends the text to the full parser, which gives the same result for
// everything accepted here.
template <typename T>
ZELK_ATTRIBUTE_ALWAYS_INLINE inline bool FastDecimal(const char* p, const char* last, bool negative,
                                                     T* value, from_chars_result* result) {
  using strings_internal::kMaxDecimalDigitRun;
  using strings_internal::charconv_parse_internal::EightDigitsValue;
  using strings_internal::charconv_parse_internal::FourDigitsValue;
  using strings_internal::charconv_parse_internal::IsEightDigits;
  using strings_internal::charconv_parse_internal::IsFourDigits;
  using strings_internal::charconv_parse_internal::LoadEight;
  using strings_internal::charconv_parse_internal::LoadFour;
  constexpr std::ptrdiff_t kMaxDigits = strings_internal::kMaxDecimalMantissaDigits;
  const auto skip_zeros = [&]() {
    const char* const zeros_begin = p;
    while (p < last && *p == '0') ++p;
    return p - zeros_begin;
  };
  const char* const text_begin = p;
  uint64_t m = 0;
  std::ptrdiff_t digits = 0;  // significant ones, in m
  auto read_digits = [&]() ZELK_ATTRIBUTE_ALWAYS_INLINE {
    const char* const run_begin = p;
    const char* const limit = p + std::min(last - p, kMaxDigits - digits);
    while (limit - p >= 8 && IsEightDigits(LoadEight(p))) {
      m = m * 100000000u + EightDigitsValue(LoadEight(p));
      p += 8;
    }
    if (limit - p >= 4 && IsFourDigits(LoadFour(p))) {
      m = m * 10000u + FourDigitsValue(LoadFour(p));
      p += 4;
    }
    for (unsigned d; p < limit && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p) {
      m = m * 10 + d;
    }
    digits += p - run_begin;
    return static_cast<int>(p - run_begin);
  };

  // The caller has seen a digit at p.  Leading zeros are no significant
  // digits; their runs are limited in length as in the full parser.
  if (*p == '0' && skip_zeros() > kMaxDecimalDigitRun) return false;
  const char* const integer_begin = p;
  read_digits();
  const char* fraction_begin = nullptr;
  int exponent = 0;
  if (p < last && *p == '.') {
    ++p;
    if (m == 0 && p < last && *p == '0') {
      const std::ptrdiff_t zeros = skip_zeros();
      if (zeros > kMaxDecimalDigitRun) return false;
      exponent = -static_cast<int>(zeros);
    }
    fraction_begin = p;
    exponent -= read_digits();
  }
  int literal = 0;
  if (p < last && (*p == 'e' || *p == 'E')) {
    if (!ReadShortExponent(&p, last, &literal)) return false;
  } else if (p < last && static_cast<unsigned char>(*p) - unsigned{'0'} < 10) {
    // A digit here means the 19 were used up.
    return FinishLongDecimal(text_begin, integer_begin, fraction_begin, p, last, m, exponent,
                             negative, value, result);
  }
  *result = {p, std::errc()};
  if (m == 0) {
    *value = negative ? -T{0} : T{0};
    return true;
  }
  const int q = exponent + literal;
  return ExactSmall(m, q, negative, value) ||
         (q >= FloatTraits<T>::kMinDecimalExponent && q <= FloatTraits<T>::kMaxDecimalExponent &&
          EiselLemire(m, q, negative, value));
}

// Everything but the fast path: hexadecimal, infinities and NaNs, long
// significands, other formats, and the slower tiers.
template <typename T>
ZELK_ATTRIBUTE_NOINLINE from_chars_result FromCharsGeneral(const char* first, const char* last,
                                                           T& value, chars_format fmt) {
  const char* p = first;
  const bool negative = p < last && *p == '-';
  if (negative) ++p;
  const from_chars_result invalid{first, std::errc::invalid_argument};
  std::errc ec = std::errc();
  const bool hex = (fmt & chars_format::hex) == chars_format::hex;
  if (!hex && last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    const ParsedFloat parsed = strings_internal::ParseFloatInline<16>(p + 2, last, fmt);
    if (parsed.end == nullptr || parsed.type != FloatType::kNumber) {
      // Only the "0" is a number.
      if ((fmt & chars_format::general) == chars_format::scientific) return invalid;
      value = negative ? -T{0} : T{0};
      return {p + 1, std::errc()};
    }
    ConvertParsed(parsed, 16, negative, &value, &ec);
    return {parsed.end, ec};
  }
  const ParsedFloat parsed = hex ? strings_internal::ParseFloatInline<16>(p, last, fmt)
                                 : strings_internal::ParseFloatInline<10>(p, last, fmt);
  if (parsed.end == nullptr) return invalid;
  ConvertParsed(parsed, hex ? 16 : 10, negative, &value, &ec);
  return {parsed.end, ec};
}

// Kept small, so the common case pays for no more than it uses.
template <typename T>
inline from_chars_result FromChars(const char* first, const char* last, T& value,
                                   chars_format fmt) {
  const char* p = first;
  const bool negative = p < last && *p == '-';
  if (negative) ++p;
  if (fmt == chars_format::general && p < last &&
      static_cast<unsigned char>(*p) - unsigned{'0'} < 10 &&
      !(last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) {
    from_chars_result result;
    if (FastDecimal(p, last, negative, &value, &result)) return result;
  }
  return FromCharsGeneral(first, last, value, fmt);
}

template <typename T>
bool SimpleAtoFloat(std::string_view text, T* out) {
  *out = T{0};
  text = StripAsciiWhitespace(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  const char* const end = text.data() + text.size();
  T value = T{0};
  const from_chars_result r = from_chars(text.data(), end, value);
  if (r.ec == std::errc::invalid_argument || r.ptr != end) return false;
  if (r.ec == std::errc::result_out_of_range) {
    if (value > T{1}) {
      value = std::numeric_limits<T>::infinity();
    } else if (value < T{-1}) {
      value = -std::numeric_limits<T>::infinity();
    }
  }
  *out = value;
  return true;
}

}  // namespace

namespace charconv_internal {

from_chars_result FromCharsFull(const char* first, const char* last, double& value,
                                chars_format fmt) {
  return FromChars(first, last, value, fmt);
}

from_chars_result FromCharsFull(const char* first, const char* last, float& value,
                                chars_format fmt) {
  return FromChars(first, last, value, fmt);
}

}  // namespace charconv_internal

bool SimpleAtof(std::string_view text, float* out) { return SimpleAtoFloat(text, out); }
bool SimpleAtod(std::string_view text, double* out) { return SimpleAtoFloat(text, out); }

ZELK_NAMESPACE_END
