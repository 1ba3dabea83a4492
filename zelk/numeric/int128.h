// 128-bit integers: zelk::uint128 (0 to 2^128 - 1) and zelk::int128
// (-2^127 to 2^127 - 1), value types that behave like the built-in integers.
//
//   zelk::uint128 v = zelk::MakeUint128(1, 0);   // 2^64
//   v *= 10;
//   v += 7;
//   std::cout << v / 3 << " " << std::hex << v << "\n";
//   uint64_t low = zelk::Uint128Low64(v);
//
// Arithmetic wraps modulo 2^128 (two's complement for int128); shifts take
// 0 to 127 bits.  Mixed int128/uint128 expressions convert to uint128, as the
// built-in types do.  Conversions to narrower integers keep the low bits;
// conversions to floating types round to nearest, ties to even, and
// conversions from them truncate toward zero and saturate.  Everything but
// text and construction from floating point is constexpr.  Division by zero
// traps (and does not compile in a constant expression).
//
// Memory layout: the low 64-bit word first, then the high word, on every
// platform; alignment is that of uint64_t.  The compiler's own __int128 is
// used only to speed up a few operations where it exists.  It is spelled
// __int128_t and __uint128_t: the keyword spelling (unsigned) __int128 draws
// a -Wpedantic warning from g++ in every program that includes this header.

#ifndef ZELK_NUMERIC_INT128_H_
#define ZELK_NUMERIC_INT128_H_

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>

#include "zelk/base/config.h"

// Division and remainder are constexpr like the built-in operations wherever
// the compiler can tell constant evaluation apart (the out-of-line division
// cannot run there).
#if defined(ZELK_HAVE_INTRINSIC_INT128)
#define ZELK_INTERNAL_INT128_DIVISION constexpr
#elif defined(__has_builtin)
#if __has_builtin(__builtin_is_constant_evaluated)
#define ZELK_INTERNAL_INT128_DIVISION constexpr
#define ZELK_INTERNAL_INT128_CONSTANT_EVALUATED() __builtin_is_constant_evaluated()
#endif
#endif
#ifndef ZELK_INTERNAL_INT128_DIVISION
#define ZELK_INTERNAL_INT128_DIVISION inline
#endif
#ifndef ZELK_INTERNAL_INT128_CONSTANT_EVALUATED
#define ZELK_INTERNAL_INT128_CONSTANT_EVALUATED() false
#endif

ZELK_NAMESPACE_BEGIN

class int128;

class uint128 {
 public:
  uint128() = default;

  // Integer sources; signed values are sign-extended, so negative values wrap
  // modulo 2^128.
  constexpr uint128(int v);                 // implicit
  constexpr uint128(unsigned int v);        // implicit
  constexpr uint128(long v);                // implicit
  constexpr uint128(unsigned long v);       // implicit
  constexpr uint128(long long v);           // implicit
  constexpr uint128(unsigned long long v);  // implicit
#ifdef ZELK_HAVE_INTRINSIC_INT128
  constexpr uint128(__int128_t v);   // implicit
  constexpr uint128(__uint128_t v);  // implicit
#endif
  constexpr uint128(int128 v);  // implicit

  // Truncation toward zero.  Values beyond the range saturate (negative
  // values and NaN give 0, values from 2^128 on give the maximum).
  explicit uint128(float v);
  explicit uint128(double v);
  explicit uint128(long double v);

  // Narrowing conversions keep the low bits.
  constexpr explicit operator bool() const { return (lo_ | hi_) != 0; }
  constexpr explicit operator char() const { return static_cast<char>(lo_); }
  constexpr explicit operator signed char() const { return static_cast<signed char>(lo_); }
  constexpr explicit operator unsigned char() const { return static_cast<unsigned char>(lo_); }
  constexpr explicit operator char16_t() const { return static_cast<char16_t>(lo_); }
  constexpr explicit operator char32_t() const { return static_cast<char32_t>(lo_); }
  constexpr explicit operator wchar_t() const { return static_cast<wchar_t>(lo_); }
  constexpr explicit operator short() const { return static_cast<short>(lo_); }
  constexpr explicit operator unsigned short() const { return static_cast<unsigned short>(lo_); }
  constexpr explicit operator int() const { return static_cast<int>(lo_); }
  constexpr explicit operator unsigned int() const { return static_cast<unsigned int>(lo_); }
  constexpr explicit operator long() const { return static_cast<long>(lo_); }
  constexpr explicit operator unsigned long() const { return static_cast<unsigned long>(lo_); }
  constexpr explicit operator long long() const { return static_cast<long long>(lo_); }
  constexpr explicit operator unsigned long long() const {
    return static_cast<unsigned long long>(lo_);
  }
#ifdef ZELK_HAVE_INTRINSIC_INT128
  constexpr explicit operator __int128_t() const {
    return static_cast<__int128_t>(static_cast<__uint128_t>(*this));
  }
  constexpr explicit operator __uint128_t() const {
    return (static_cast<__uint128_t>(hi_) << 64) | lo_;
  }
#endif
  // Rounded to nearest, ties to even.
  constexpr explicit operator float() const;
  constexpr explicit operator double() const;
  constexpr explicit operator long double() const;

  constexpr uint128& operator+=(uint128 other);
  constexpr uint128& operator-=(uint128 other);
  constexpr uint128& operator*=(uint128 other);
  ZELK_INTERNAL_INT128_DIVISION uint128& operator/=(uint128 other);
  ZELK_INTERNAL_INT128_DIVISION uint128& operator%=(uint128 other);
  constexpr uint128& operator&=(uint128 other);
  constexpr uint128& operator|=(uint128 other);
  constexpr uint128& operator^=(uint128 other);
  constexpr uint128& operator<<=(int amount);
  constexpr uint128& operator>>=(int amount);
  constexpr uint128& operator++();
  constexpr uint128& operator--();
  constexpr uint128 operator++(int);
  constexpr uint128 operator--(int);

  // Decimal text.
  std::string ToString() const;

  friend constexpr uint128 MakeUint128(uint64_t high, uint64_t low);
  friend constexpr uint64_t Uint128Low64(uint128 v);
  friend constexpr uint64_t Uint128High64(uint128 v);

 private:
  constexpr uint128(uint64_t high, uint64_t low) : lo_(low), hi_(high) {}

  uint64_t lo_;
  uint64_t hi_;
};

class int128 {
 public:
  int128() = default;

  constexpr int128(int v);                 // implicit
  constexpr int128(unsigned int v);        // implicit
  constexpr int128(long v);                // implicit
  constexpr int128(unsigned long v);       // implicit
  constexpr int128(long long v);           // implicit
  constexpr int128(unsigned long long v);  // implicit
#ifdef ZELK_HAVE_INTRINSIC_INT128
  constexpr int128(__int128_t v);  // implicit
  constexpr explicit int128(__uint128_t v);
#endif
  // The same bit pattern, read as two's complement.
  constexpr explicit int128(uint128 v);

  // Truncation toward zero.  Values beyond the range saturate to the
  // minimum or the maximum; NaN gives 0.
  explicit int128(float v);
  explicit int128(double v);
  explicit int128(long double v);

  constexpr explicit operator bool() const { return (lo_ | static_cast<uint64_t>(hi_)) != 0; }
  constexpr explicit operator char() const { return static_cast<char>(lo_); }
  constexpr explicit operator signed char() const { return static_cast<signed char>(lo_); }
  constexpr explicit operator unsigned char() const { return static_cast<unsigned char>(lo_); }
  constexpr explicit operator char16_t() const { return static_cast<char16_t>(lo_); }
  constexpr explicit operator char32_t() const { return static_cast<char32_t>(lo_); }
  constexpr explicit operator wchar_t() const { return static_cast<wchar_t>(lo_); }
  constexpr explicit operator short() const { return static_cast<short>(lo_); }
  constexpr explicit operator unsigned short() const { return static_cast<unsigned short>(lo_); }
  constexpr explicit operator int() const { return static_cast<int>(lo_); }
  constexpr explicit operator unsigned int() const { return static_cast<unsigned int>(lo_); }
  constexpr explicit operator long() const { return static_cast<long>(lo_); }
  constexpr explicit operator unsigned long() const { return static_cast<unsigned long>(lo_); }
  constexpr explicit operator long long() const { return static_cast<long long>(lo_); }
  constexpr explicit operator unsigned long long() const {
    return static_cast<unsigned long long>(lo_);
  }
#ifdef ZELK_HAVE_INTRINSIC_INT128
  constexpr explicit operator __int128_t() const {
    return static_cast<__int128_t>((static_cast<__uint128_t>(static_cast<uint64_t>(hi_)) << 64) |
                                   lo_);
  }
  constexpr explicit operator __uint128_t() const {
    return static_cast<__uint128_t>(static_cast<__int128_t>(*this));
  }
#endif
  constexpr explicit operator float() const;
  constexpr explicit operator double() const;
  constexpr explicit operator long double() const;

  constexpr int128& operator+=(int128 other);
  constexpr int128& operator-=(int128 other);
  constexpr int128& operator*=(int128 other);
  ZELK_INTERNAL_INT128_DIVISION int128& operator/=(int128 other);
  ZELK_INTERNAL_INT128_DIVISION int128& operator%=(int128 other);
  constexpr int128& operator&=(int128 other);
  constexpr int128& operator|=(int128 other);
  constexpr int128& operator^=(int128 other);
  constexpr int128& operator<<=(int amount);
  constexpr int128& operator>>=(int amount);
  constexpr int128& operator++();
  constexpr int128& operator--();
  constexpr int128 operator++(int);
  constexpr int128 operator--(int);

  // Decimal text, with a leading '-' when negative.
  std::string ToString() const;

  friend constexpr int128 MakeInt128(int64_t high, uint64_t low);
  friend constexpr uint64_t Int128Low64(int128 v);
  friend constexpr int64_t Int128High64(int128 v);

 private:
  constexpr int128(int64_t high, uint64_t low) : lo_(low), hi_(high) {}

  uint64_t lo_;
  int64_t hi_;
};

// ---------------------------------------------------------------------------
// Accessors and limits.

constexpr uint128 MakeUint128(uint64_t high, uint64_t low) { return uint128(high, low); }
constexpr uint64_t Uint128Low64(uint128 v) { return v.lo_; }
constexpr uint64_t Uint128High64(uint128 v) { return v.hi_; }
constexpr uint128 Uint128Max() {
  return MakeUint128(std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max());
}

constexpr int128 MakeInt128(int64_t high, uint64_t low) { return int128(high, low); }
constexpr uint64_t Int128Low64(int128 v) { return v.lo_; }
constexpr int64_t Int128High64(int128 v) { return v.hi_; }
constexpr int128 Int128Max() {
  return MakeInt128(std::numeric_limits<int64_t>::max(), std::numeric_limits<uint64_t>::max());
}
constexpr int128 Int128Min() { return MakeInt128(std::numeric_limits<int64_t>::min(), 0); }

// Stream output honours the stream's base, showbase, uppercase, showpos,
// width, fill and adjustment the way the built-in integers do, independent of
// the stream's locale.  The width is reset to 0.
std::ostream& operator<<(std::ostream& os, uint128 v);
std::ostream& operator<<(std::ostream& os, int128 v);

// ---------------------------------------------------------------------------
// Implementation details.

namespace int128_internal {

// Two's-complement reinterpretation of a 64-bit word (well defined for every
// value, unlike a narrowing cast before C++20).
constexpr int64_t BitCastToSigned(uint64_t v) {
  return v & (uint64_t{1} << 63) ? ~static_cast<int64_t>(~v) : static_cast<int64_t>(v);
}

constexpr int CountLeadingZeros64(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
  return v == 0 ? 64 : __builtin_clzll(v);
#else
  int n = 0;
  for (uint64_t bit = uint64_t{1} << 63; bit != 0 && (v & bit) == 0; bit >>= 1) ++n;
  return n;
#endif
}

// hi * 2^64 + lo as T, rounded once to nearest-even.  For double and float
// the bits below the top 64 are folded into a sticky bit, so the one
// rounding of the 64-bit conversion is the correct one; a long double with at
// least 64 mantissa bits holds both words exactly, so one addition rounds.
template <typename T>
constexpr T Uint128ToFloat(uint64_t hi, uint64_t lo) {
  if (hi == 0) return static_cast<T>(lo);
  if (std::numeric_limits<T>::digits >= 64) {
    return static_cast<T>(hi) * static_cast<T>(18446744073709551616.0) + static_cast<T>(lo);
  }
  const int excess = 64 - CountLeadingZeros64(hi);  // bits above the low 64: 1..64
  uint64_t top = hi;
  uint64_t rest = lo;
  if (excess < 64) {
    top = (hi << (64 - excess)) | (lo >> excess);
    rest = lo & ((uint64_t{1} << excess) - 1);
  }
  top |= rest != 0 ? 1 : 0;
  // 2^excess, exactly.
  const T scale = static_cast<T>(uint64_t{1} << (excess - 1)) * static_cast<T>(2);
  return static_cast<T>(top) * scale;
}

// Division by zero is a defined trap, not undefined behaviour (and, in a
// constant expression, a compile-time error).
constexpr void CheckDivisor(bool is_zero) {
  if (__builtin_expect(is_zero, false)) __builtin_trap();
}

// Quotient and remainder, out of line; the signed form truncates toward zero
// and gives the remainder the dividend's sign.  Both trap on a zero divisor.
void DivMod(uint128 dividend, uint128 divisor, uint128* quotient, uint128* remainder);
void DivMod(int128 dividend, int128 divisor, int128* quotient, int128* remainder);

// The division core of platforms without a native 128-bit type (exposed so
// that every platform can test it).
void PortableDivMod(uint128 dividend, uint128 divisor, uint128* quotient, uint128* remainder);

}  // namespace int128_internal

// ---------------------------------------------------------------------------
// uint128 inline definitions.

constexpr uint128::uint128(int v) : lo_(static_cast<uint64_t>(v)), hi_(v < 0 ? ~uint64_t{0} : 0) {}
constexpr uint128::uint128(long v) : lo_(static_cast<uint64_t>(v)), hi_(v < 0 ? ~uint64_t{0} : 0) {}
constexpr uint128::uint128(long long v)
    : lo_(static_cast<uint64_t>(v)), hi_(v < 0 ? ~uint64_t{0} : 0) {}
constexpr uint128::uint128(unsigned int v) : lo_(v), hi_(0) {}
constexpr uint128::uint128(unsigned long v) : lo_(v), hi_(0) {}
constexpr uint128::uint128(unsigned long long v) : lo_(v), hi_(0) {}
#ifdef ZELK_HAVE_INTRINSIC_INT128
constexpr uint128::uint128(__int128_t v)
    : lo_(static_cast<uint64_t>(v)),
      hi_(static_cast<uint64_t>(static_cast<__uint128_t>(v) >> 64)) {}
constexpr uint128::uint128(__uint128_t v)
    : lo_(static_cast<uint64_t>(v)), hi_(static_cast<uint64_t>(v >> 64)) {}
#endif
constexpr uint128::uint128(int128 v)
    : lo_(Int128Low64(v)), hi_(static_cast<uint64_t>(Int128High64(v))) {}

constexpr uint128::operator float() const {
  return int128_internal::Uint128ToFloat<float>(hi_, lo_);
}
constexpr uint128::operator double() const {
  return int128_internal::Uint128ToFloat<double>(hi_, lo_);
}
constexpr uint128::operator long double() const {
  return int128_internal::Uint128ToFloat<long double>(hi_, lo_);
}

// Comparison.
constexpr bool operator==(uint128 a, uint128 b) {
  return Uint128Low64(a) == Uint128Low64(b) && Uint128High64(a) == Uint128High64(b);
}
constexpr bool operator!=(uint128 a, uint128 b) { return !(a == b); }
constexpr bool operator<(uint128 a, uint128 b) {
  return Uint128High64(a) == Uint128High64(b) ? Uint128Low64(a) < Uint128Low64(b)
                                              : Uint128High64(a) < Uint128High64(b);
}
constexpr bool operator>(uint128 a, uint128 b) { return b < a; }
constexpr bool operator<=(uint128 a, uint128 b) { return !(b < a); }
constexpr bool operator>=(uint128 a, uint128 b) { return !(a < b); }

// Unary.
constexpr uint128 operator+(uint128 v) { return v; }
constexpr uint128 operator-(uint128 v) {
  return MakeUint128(~Uint128High64(v) + (Uint128Low64(v) == 0 ? 1 : 0), ~Uint128Low64(v) + 1);
}
constexpr bool operator!(uint128 v) { return !static_cast<bool>(v); }
constexpr uint128 operator~(uint128 v) { return MakeUint128(~Uint128High64(v), ~Uint128Low64(v)); }

// Bitwise.
constexpr uint128 operator|(uint128 a, uint128 b) {
  return MakeUint128(Uint128High64(a) | Uint128High64(b), Uint128Low64(a) | Uint128Low64(b));
}
constexpr uint128 operator&(uint128 a, uint128 b) {
  return MakeUint128(Uint128High64(a) & Uint128High64(b), Uint128Low64(a) & Uint128Low64(b));
}
constexpr uint128 operator^(uint128 a, uint128 b) {
  return MakeUint128(Uint128High64(a) ^ Uint128High64(b), Uint128Low64(a) ^ Uint128Low64(b));
}

// Shifts by 0 to 127 bits.
constexpr uint128 operator<<(uint128 v, int amount) {
  return amount == 0 ? v
         : amount < 64
             ? MakeUint128((Uint128High64(v) << amount) | (Uint128Low64(v) >> (64 - amount)),
                           Uint128Low64(v) << amount)
             : MakeUint128(Uint128Low64(v) << (amount - 64), 0);
}
constexpr uint128 operator>>(uint128 v, int amount) {
  return amount == 0 ? v
         : amount < 64
             ? MakeUint128(Uint128High64(v) >> amount,
                           (Uint128Low64(v) >> amount) | (Uint128High64(v) << (64 - amount)))
             : MakeUint128(0, Uint128High64(v) >> (amount - 64));
}

// Arithmetic, modulo 2^128.
constexpr uint128 operator+(uint128 a, uint128 b) {
  return MakeUint128(Uint128High64(a) + Uint128High64(b) +
                         (Uint128Low64(a) + Uint128Low64(b) < Uint128Low64(a) ? 1 : 0),
                     Uint128Low64(a) + Uint128Low64(b));
}
constexpr uint128 operator-(uint128 a, uint128 b) {
  return MakeUint128(
      Uint128High64(a) - Uint128High64(b) - (Uint128Low64(a) < Uint128Low64(b) ? 1 : 0),
      Uint128Low64(a) - Uint128Low64(b));
}
namespace int128_internal {
// The low 128 bits of a * b without a native 128-bit type: the full product
// of the low words, built from 32-bit halves, plus the two cross terms in
// the high word.
constexpr uint128 PortableMultiply(uint128 a, uint128 b) {
  const uint64_t a_lo = Uint128Low64(a), b_lo = Uint128Low64(b);
  const uint64_t a0 = a_lo & 0xffffffffu, a1 = a_lo >> 32;
  const uint64_t b0 = b_lo & 0xffffffffu, b1 = b_lo >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
  const uint64_t low = (middle << 32) | (p00 & 0xffffffffu);
  const uint64_t high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32) + Uint128High64(a) * b_lo +
                        a_lo * Uint128High64(b);
  return MakeUint128(high, low);
}
}  // namespace int128_internal

constexpr uint128 operator*(uint128 a, uint128 b) {
#ifdef ZELK_HAVE_INTRINSIC_INT128
  return uint128(static_cast<__uint128_t>(a) * static_cast<__uint128_t>(b));
#else
  return int128_internal::PortableMultiply(a, b);
#endif
}

namespace int128_internal {

struct QuotientAndRemainder {
  uint128 quotient;
  uint128 remainder;
};

// Shift-and-subtract division for constant expressions; run-time division
// takes the native operation or the out-of-line DivMod.
constexpr QuotientAndRemainder ConstantDivMod(uint128 n, uint128 d) {
  CheckDivisor(d == 0);
  if (d > n) return {0, n};
  const auto leading_zeros = [](uint128 v) {
    return Uint128High64(v) != 0 ? CountLeadingZeros64(Uint128High64(v))
                                 : 64 + CountLeadingZeros64(Uint128Low64(v));
  };
  const int shift = leading_zeros(d) - leading_zeros(n);
  d <<= shift;
  uint128 q = 0;
  for (int i = 0; i <= shift; ++i) {
    q <<= 1;
    if (n >= d) {
      n -= d;
      q |= 1;
    }
    d >>= 1;
  }
  return {q, n};
}

}  // namespace int128_internal

// Division inlines the native operation where the compiler has one.
ZELK_INTERNAL_INT128_DIVISION uint128 operator/(uint128 a, uint128 b) {
#ifdef ZELK_HAVE_INTRINSIC_INT128
  int128_internal::CheckDivisor(b == 0);
  return uint128(static_cast<__uint128_t>(a) / static_cast<__uint128_t>(b));
#else
  if (ZELK_INTERNAL_INT128_CONSTANT_EVALUATED()) {
    return int128_internal::ConstantDivMod(a, b).quotient;
  }
  uint128 q = 0, r = 0;  // C++17 constexpr functions allow no uninitialised variable
  int128_internal::DivMod(a, b, &q, &r);
  return q;
#endif
}
ZELK_INTERNAL_INT128_DIVISION uint128 operator%(uint128 a, uint128 b) {
#ifdef ZELK_HAVE_INTRINSIC_INT128
  int128_internal::CheckDivisor(b == 0);
  return uint128(static_cast<__uint128_t>(a) % static_cast<__uint128_t>(b));
#else
  if (ZELK_INTERNAL_INT128_CONSTANT_EVALUATED()) {
    return int128_internal::ConstantDivMod(a, b).remainder;
  }
  uint128 q = 0, r = 0;  // C++17 constexpr functions allow no uninitialised variable
  int128_internal::DivMod(a, b, &q, &r);
  return r;
#endif
}

constexpr uint128& uint128::operator+=(uint128 other) { return *this = *this + other; }
constexpr uint128& uint128::operator-=(uint128 other) { return *this = *this - other; }
constexpr uint128& uint128::operator*=(uint128 other) { return *this = *this * other; }
ZELK_INTERNAL_INT128_DIVISION uint128& uint128::operator/=(uint128 other) {
  return *this = *this / other;
}
ZELK_INTERNAL_INT128_DIVISION uint128& uint128::operator%=(uint128 other) {
  return *this = *this % other;
}
constexpr uint128& uint128::operator&=(uint128 other) { return *this = *this & other; }
constexpr uint128& uint128::operator|=(uint128 other) { return *this = *this | other; }
constexpr uint128& uint128::operator^=(uint128 other) { return *this = *this ^ other; }
constexpr uint128& uint128::operator<<=(int amount) { return *this = *this << amount; }
constexpr uint128& uint128::operator>>=(int amount) { return *this = *this >> amount; }
constexpr uint128& uint128::operator++() { return *this += 1; }
constexpr uint128& uint128::operator--() { return *this -= 1; }
constexpr uint128 uint128::operator++(int) {
  uint128 old = *this;
  ++*this;
  return old;
}
constexpr uint128 uint128::operator--(int) {
  uint128 old = *this;
  --*this;
  return old;
}

// ---------------------------------------------------------------------------
// int128 inline definitions.

constexpr int128::int128(int v) : lo_(static_cast<uint64_t>(v)), hi_(v < 0 ? -1 : 0) {}
constexpr int128::int128(long v) : lo_(static_cast<uint64_t>(v)), hi_(v < 0 ? -1 : 0) {}
constexpr int128::int128(long long v) : lo_(static_cast<uint64_t>(v)), hi_(v < 0 ? -1 : 0) {}
constexpr int128::int128(unsigned int v) : lo_(v), hi_(0) {}
constexpr int128::int128(unsigned long v) : lo_(v), hi_(0) {}
constexpr int128::int128(unsigned long long v) : lo_(v), hi_(0) {}
#ifdef ZELK_HAVE_INTRINSIC_INT128
constexpr int128::int128(__int128_t v)
    : lo_(static_cast<uint64_t>(v)),
      hi_(int128_internal::BitCastToSigned(
          static_cast<uint64_t>(static_cast<__uint128_t>(v) >> 64))) {}
constexpr int128::int128(__uint128_t v)
    : lo_(static_cast<uint64_t>(v)),
      hi_(int128_internal::BitCastToSigned(static_cast<uint64_t>(v >> 64))) {}
#endif
constexpr int128::int128(uint128 v)
    : lo_(Uint128Low64(v)), hi_(int128_internal::BitCastToSigned(Uint128High64(v))) {}

namespace int128_internal {
// The most decimal digits of a uint128 (2^128 - 1 has 39).
inline constexpr int kUint128MaxDecimalDigits = 39;

// Writes the decimal digits of v (no sign, no NUL) so that the last one
// lands just before end; returns the first.  Needs up to 39 bytes before end.
// The one uint128-to-decimal routine of the library: streams, StrCat and the
// formatter all use it.
char* WriteUint128DecimalBackward(uint128 v, char* end);

// |v|; the magnitude of the minimum, 2^127, is exact as a uint128.
constexpr uint128 Magnitude(int128 v) { return Int128High64(v) < 0 ? -uint128(v) : uint128(v); }

template <typename T>
constexpr T Int128ToFloat(int128 v) {
  const uint128 magnitude = Magnitude(v);
  const T converted = Uint128ToFloat<T>(Uint128High64(magnitude), Uint128Low64(magnitude));
  return Int128High64(v) < 0 ? -converted : converted;
}
}  // namespace int128_internal

constexpr int128::operator float() const { return int128_internal::Int128ToFloat<float>(*this); }
constexpr int128::operator double() const { return int128_internal::Int128ToFloat<double>(*this); }
constexpr int128::operator long double() const {
  return int128_internal::Int128ToFloat<long double>(*this);
}

constexpr bool operator==(int128 a, int128 b) {
  return Int128Low64(a) == Int128Low64(b) && Int128High64(a) == Int128High64(b);
}
constexpr bool operator!=(int128 a, int128 b) { return !(a == b); }
constexpr bool operator<(int128 a, int128 b) {
  return Int128High64(a) == Int128High64(b) ? Int128Low64(a) < Int128Low64(b)
                                            : Int128High64(a) < Int128High64(b);
}
constexpr bool operator>(int128 a, int128 b) { return b < a; }
constexpr bool operator<=(int128 a, int128 b) { return !(b < a); }
constexpr bool operator>=(int128 a, int128 b) { return !(a < b); }

// Arithmetic wraps in two's complement: it runs on the unsigned bit pattern.
constexpr int128 operator+(int128 v) { return v; }
constexpr int128 operator-(int128 v) { return int128(-uint128(v)); }
constexpr bool operator!(int128 v) { return !static_cast<bool>(v); }
constexpr int128 operator~(int128 v) { return int128(~uint128(v)); }
constexpr int128 operator+(int128 a, int128 b) { return int128(uint128(a) + uint128(b)); }
constexpr int128 operator-(int128 a, int128 b) { return int128(uint128(a) - uint128(b)); }
constexpr int128 operator*(int128 a, int128 b) { return int128(uint128(a) * uint128(b)); }
ZELK_INTERNAL_INT128_DIVISION int128 operator/(int128 a, int128 b) {
#ifdef ZELK_HAVE_INTRINSIC_INT128
  int128_internal::CheckDivisor(b == 0);
  if (b == -1) return -a;  // the minimum wraps to itself
  return int128(static_cast<__int128_t>(a) / static_cast<__int128_t>(b));
#else
  if (ZELK_INTERNAL_INT128_CONSTANT_EVALUATED()) {
    const uint128 q = int128_internal::ConstantDivMod(int128_internal::Magnitude(a),
                                                      int128_internal::Magnitude(b))
                          .quotient;
    return int128((a < 0) != (b < 0) ? -q : q);
  }
  int128 q = 0, r = 0;
  int128_internal::DivMod(a, b, &q, &r);
  return q;
#endif
}
ZELK_INTERNAL_INT128_DIVISION int128 operator%(int128 a, int128 b) {
#ifdef ZELK_HAVE_INTRINSIC_INT128
  int128_internal::CheckDivisor(b == 0);
  if (b == -1) return 0;
  return int128(static_cast<__int128_t>(a) % static_cast<__int128_t>(b));
#else
  if (ZELK_INTERNAL_INT128_CONSTANT_EVALUATED()) {
    const uint128 r = int128_internal::ConstantDivMod(int128_internal::Magnitude(a),
                                                      int128_internal::Magnitude(b))
                          .remainder;
    return int128(a < 0 ? -r : r);
  }
  int128 q = 0, r = 0;
  int128_internal::DivMod(a, b, &q, &r);
  return r;
#endif
}
constexpr int128 operator|(int128 a, int128 b) { return int128(uint128(a) | uint128(b)); }
constexpr int128 operator&(int128 a, int128 b) { return int128(uint128(a) & uint128(b)); }
constexpr int128 operator^(int128 a, int128 b) { return int128(uint128(a) ^ uint128(b)); }
constexpr int128 operator<<(int128 v, int amount) { return int128(uint128(v) << amount); }
// Arithmetic shift: the sign bit fills the vacated high bits.
constexpr int128 operator>>(int128 v, int amount) {
  return Int128High64(v) < 0 ? ~int128(~uint128(v) >> amount) : int128(uint128(v) >> amount);
}

constexpr int128& int128::operator+=(int128 other) { return *this = *this + other; }
constexpr int128& int128::operator-=(int128 other) { return *this = *this - other; }
constexpr int128& int128::operator*=(int128 other) { return *this = *this * other; }
ZELK_INTERNAL_INT128_DIVISION int128& int128::operator/=(int128 other) {
  return *this = *this / other;
}
ZELK_INTERNAL_INT128_DIVISION int128& int128::operator%=(int128 other) {
  return *this = *this % other;
}
constexpr int128& int128::operator&=(int128 other) { return *this = *this & other; }
constexpr int128& int128::operator|=(int128 other) { return *this = *this | other; }
constexpr int128& int128::operator^=(int128 other) { return *this = *this ^ other; }
constexpr int128& int128::operator<<=(int amount) { return *this = *this << amount; }
constexpr int128& int128::operator>>=(int amount) { return *this = *this >> amount; }
constexpr int128& int128::operator++() { return *this += 1; }
constexpr int128& int128::operator--() { return *this -= 1; }
constexpr int128 int128::operator++(int) {
  int128 old = *this;
  ++*this;
  return old;
}
constexpr int128 int128::operator--(int) {
  int128 old = *this;
  --*this;
  return old;
}

ZELK_NAMESPACE_END

// ---------------------------------------------------------------------------
// Numeric limits.

namespace std {

template <>
class numeric_limits<zelk::uint128> {
 public:
  static constexpr bool is_specialized = true;
  static constexpr bool is_signed = false;
  static constexpr bool is_integer = true;
  static constexpr bool is_exact = true;
  static constexpr bool has_infinity = false;
  static constexpr bool has_quiet_NaN = false;
  static constexpr bool has_signaling_NaN = false;
  static constexpr float_denorm_style has_denorm = denorm_absent;
  static constexpr bool has_denorm_loss = false;
  static constexpr float_round_style round_style = round_toward_zero;
  static constexpr bool is_iec559 = false;
  static constexpr bool is_bounded = true;
  static constexpr bool is_modulo = true;
  static constexpr int digits = 128;
  static constexpr int digits10 = 38;
  static constexpr int max_digits10 = 0;
  static constexpr int radix = 2;
  static constexpr int min_exponent = 0;
  static constexpr int min_exponent10 = 0;
  static constexpr int max_exponent = 0;
  static constexpr int max_exponent10 = 0;
  static constexpr bool traps = numeric_limits<uint64_t>::traps;
  static constexpr bool tinyness_before = false;

  static constexpr zelk::uint128 min() { return 0; }
  static constexpr zelk::uint128 lowest() { return 0; }
  static constexpr zelk::uint128 max() { return zelk::Uint128Max(); }
  static constexpr zelk::uint128 epsilon() { return 0; }
  static constexpr zelk::uint128 round_error() { return 0; }
  static constexpr zelk::uint128 infinity() { return 0; }
  static constexpr zelk::uint128 quiet_NaN() { return 0; }
  static constexpr zelk::uint128 signaling_NaN() { return 0; }
  static constexpr zelk::uint128 denorm_min() { return 0; }
};

template <>
class numeric_limits<zelk::int128> {
 public:
  static constexpr bool is_specialized = true;
  static constexpr bool is_signed = true;
  static constexpr bool is_integer = true;
  static constexpr bool is_exact = true;
  static constexpr bool has_infinity = false;
  static constexpr bool has_quiet_NaN = false;
  static constexpr bool has_signaling_NaN = false;
  static constexpr float_denorm_style has_denorm = denorm_absent;
  static constexpr bool has_denorm_loss = false;
  static constexpr float_round_style round_style = round_toward_zero;
  static constexpr bool is_iec559 = false;
  static constexpr bool is_bounded = true;
  static constexpr bool is_modulo = false;
  static constexpr int digits = 127;
  static constexpr int digits10 = 38;
  static constexpr int max_digits10 = 0;
  static constexpr int radix = 2;
  static constexpr int min_exponent = 0;
  static constexpr int min_exponent10 = 0;
  static constexpr int max_exponent = 0;
  static constexpr int max_exponent10 = 0;
  static constexpr bool traps = numeric_limits<uint64_t>::traps;
  static constexpr bool tinyness_before = false;

  static constexpr zelk::int128 min() { return zelk::Int128Min(); }
  static constexpr zelk::int128 lowest() { return zelk::Int128Min(); }
  static constexpr zelk::int128 max() { return zelk::Int128Max(); }
  static constexpr zelk::int128 epsilon() { return 0; }
  static constexpr zelk::int128 round_error() { return 0; }
  static constexpr zelk::int128 infinity() { return 0; }
  static constexpr zelk::int128 quiet_NaN() { return 0; }
  static constexpr zelk::int128 signaling_NaN() { return 0; }
  static constexpr zelk::int128 denorm_min() { return 0; }
};

}  // namespace std

#endif  // ZELK_NUMERIC_INT128_H_
