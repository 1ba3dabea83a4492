// The out-of-line parts of uint128 and int128: division, construction from
// floating point, decimal text and stream output.

#include "zelk/numeric/int128.h"

#include <cstddef>
#include <ostream>
#include <string>

#include "zelk/base/internal/digit_tables.h"

ZELK_NAMESPACE_BEGIN

namespace int128_internal {
namespace {

// (u1 * 2^64 + u0) / v for u1 < v, so that the quotient fits in 64 bits:
// long division in 32-bit digits after normalising v (Knuth's algorithm D,
// in the two-digit form of Hacker's Delight's divlu).
uint64_t DivideWide(uint64_t u1, uint64_t u0, uint64_t v, uint64_t* remainder) {
  constexpr uint64_t kBase = uint64_t{1} << 32;
  const int s = CountLeadingZeros64(v);
  v <<= s;
  const uint64_t vn1 = v >> 32, vn0 = v & 0xffffffffu;
  const uint64_t un32 = s == 0 ? u1 : (u1 << s) | (u0 >> (64 - s));
  const uint64_t un10 = u0 << s;
  const uint64_t un1 = un10 >> 32, un0 = un10 & 0xffffffffu;

  uint64_t q1 = un32 / vn1;
  uint64_t rhat = un32 - q1 * vn1;
  while (q1 >= kBase || q1 * vn0 > kBase * rhat + un1) {
    --q1;
    rhat += vn1;
    if (rhat >= kBase) break;
  }
  const uint64_t un21 = un32 * kBase + un1 - q1 * v;  // modulo 2^64, exact

  uint64_t q0 = un21 / vn1;
  rhat = un21 - q0 * vn1;
  while (q0 >= kBase || q0 * vn0 > kBase * rhat + un0) {
    --q0;
    rhat += vn1;
    if (rhat >= kBase) break;
  }
  *remainder = (un21 * kBase + un0 - q0 * v) >> s;
  return q1 * kBase + q0;
}

}  // namespace

void PortableDivMod(uint128 n, uint128 d, uint128* quotient, uint128* remainder) {
  CheckDivisor(d == 0);
  if (d > n) {
    *quotient = 0;
    *remainder = n;
    return;
  }
  if (d == n) {
    *quotient = 1;
    *remainder = 0;
    return;
  }
  const uint64_t n_hi = Uint128High64(n), n_lo = Uint128Low64(n);
  const uint64_t d_hi = Uint128High64(d), d_lo = Uint128Low64(d);
  if (n_hi == 0) {  // then d fits in 64 bits too
    const uint64_t q = n_lo / d_lo;
    *quotient = q;
    *remainder = n_lo - q * d_lo;
    return;
  }
  if (d_hi == 0) {
    // Two digits of base 2^64: the high word first, then the rest.
    const uint64_t q_hi = n_hi / d_lo;
    uint64_t r;
    const uint64_t q_lo = DivideWide(n_hi - q_hi * d_lo, n_lo, d_lo, &r);
    *quotient = MakeUint128(q_hi, q_lo);
    *remainder = r;
    return;
  }
  // A divisor of more than 64 bits: the quotient fits in 64 bits.  Estimate
  // it from the divisor's top 64 bits (normalised) and half the dividend, so
  // that the estimate cannot overflow; it is then exact or one too large.
  const int s = CountLeadingZeros64(d_hi);
  const uint64_t v1 = Uint128High64(d << s);
  const uint128 u1 = n >> 1;
  uint64_t ignored;
  const uint64_t q1 = DivideWide(Uint128High64(u1), Uint128Low64(u1), v1, &ignored);
  uint64_t q0 = Uint128Low64((uint128(q1) << s) >> 63);
  if (q0 != 0) --q0;
  uint128 r = n - uint128(q0) * d;
  if (r >= d) {
    ++q0;
    r -= d;
  }
  *quotient = q0;
  *remainder = r;
}

void DivMod(uint128 n, uint128 d, uint128* q, uint128* r) {
#ifdef ZELK_HAVE_INTRINSIC_INT128
  CheckDivisor(d == 0);
  const auto nn = static_cast<unsigned __int128>(n), dd = static_cast<unsigned __int128>(d);
  const auto qq = nn / dd;  // one library call; the remainder follows
  *q = qq;
  *r = nn - qq * dd;
#else
  PortableDivMod(n, d, q, r);
#endif
}

void DivMod(int128 n, int128 d, int128* q, int128* r) {
  // The magnitude of the minimum, 2^127, is exact as a uint128, so the
  // minimum divided by -1 wraps to itself like every other int128 overflow.
  uint128 uq, ur;
  DivMod(Magnitude(n), Magnitude(d), &uq, &ur);
  const bool negative_quotient = (Int128High64(n) < 0) != (Int128High64(d) < 0);
  *q = int128(negative_quotient ? -uq : uq);
  *r = int128(Int128High64(n) < 0 ? -ur : ur);
}

namespace {

// Truncation toward zero.  Scaling by powers of two is exact, so no step
// rounds.  Out-of-range values saturate and NaN gives 0: a float-to-integer
// conversion of such values is undefined behaviour in C++.
template <typename T>
uint128 MakeUint128FromFloat(T v) {
  if (!(v >= 1)) return 0;  // NaN, negative, or below 1
  const T two64 = static_cast<T>(18446744073709551616.0);
  // 2^128 (infinite for float, whose finite values all lie below it).
  if (v >= two64 * two64) return Uint128Max();
  if (v >= two64) {
    // The high word is the integer part of v / 2^64 (exact in T); what is
    // left is exact too, since v's unit in the last place is at least 1 here.
    const auto high = static_cast<uint64_t>(v / two64);
    const T low = v - static_cast<T>(high) * two64;
    return MakeUint128(high, static_cast<uint64_t>(low));
  }
  return MakeUint128(0, static_cast<uint64_t>(v));
}

template <typename T>
int128 MakeInt128FromFloat(T v) {
  const T two127 = static_cast<T>(170141183460469231731687303715884105728.0);
  if (v >= two127) return Int128Max();
  if (v <= -two127) return Int128Min();  // also exactly -2^127
  // The magnitude keeps every bit of the mantissa; negation is exact.  NaN
  // fails both comparisons and converts to 0 like any value below 1.
  const uint128 magnitude = MakeUint128FromFloat(v < 0 ? -v : v);
  return int128(v < 0 ? -magnitude : magnitude);
}

}  // namespace

char* WriteUint128DecimalBackward(uint128 v, char* end) {
  // Peel off 19-digit chunks with one 128-bit division each; each chunk is
  // written as exactly 19 digits, the rest as a 64-bit number.
  constexpr uint64_t kTen19 = 10000000000000000000u;
  while (Uint128High64(v) != 0) {
    uint128 q, r;
    DivMod(v, kTen19, &q, &r);
    const uint64_t chunk = Uint128Low64(r);
    const uint64_t above8 = chunk / 100000000u;
    end = base_internal::WriteEightDigitsBackward(
        static_cast<uint32_t>(chunk - above8 * 100000000u), end);
    const uint32_t top3 = static_cast<uint32_t>(above8 / 100000000u);
    end = base_internal::WriteEightDigitsBackward(
        static_cast<uint32_t>(above8 - uint64_t{top3} * 100000000u), end);
    end -= 3;
    end[0] = static_cast<char>('0' + top3 / 100);
    base_internal::PutTwoDigits(top3 % 100, end + 1);
    v = q;
  }
  return base_internal::WriteDecimalBackward64(Uint128Low64(v), end);
}

namespace {

enum class Base { kDecimal, kHex, kOctal };

Base BaseOf(std::ios_base::fmtflags flags) {
  // Both hex and oct set (or neither) means decimal, as for built-in types.
  const std::ios_base::fmtflags field = flags & std::ios_base::basefield;
  if (field == std::ios_base::hex) return Base::kHex;
  if (field == std::ios_base::oct) return Base::kOctal;
  return Base::kDecimal;
}

// Appends the digits of v (and, with showbase, the base prefix of a non-zero
// value) to *out.
void AppendBaseText(uint128 v, std::ios_base::fmtflags flags, std::string* out) {
  const Base base = BaseOf(flags);
  char buf[128 + 2];
  char* end = buf + sizeof(buf);
  char* p = end;
  if (base == Base::kDecimal) {
    p = WriteUint128DecimalBackward(v, end);
  } else {
    const bool hex = base == Base::kHex;
    const char* digits = (flags & std::ios_base::uppercase) ? base_internal::kHexDigitsUpper
                                                            : base_internal::kHexDigitsLower;
    const int bits = hex ? 4 : 3;
    const unsigned mask = hex ? 15 : 7;
    const bool nonzero = v != 0;
    do {
      *--p = digits[static_cast<unsigned>(Uint128Low64(v)) & mask];
      v >>= bits;
    } while (v != 0);
    if ((flags & std::ios_base::showbase) && nonzero) {
      if (hex) *--p = (flags & std::ios_base::uppercase) ? 'X' : 'x';
      *--p = '0';
    }
  }
  out->append(p, static_cast<size_t>(end - p));
}

// Pads rep to the stream's width (resetting it) and writes it.  fill_at is
// where internal adjustment puts the fill characters.
std::ostream& WritePadded(std::ostream& os, std::string& rep, size_t internal_pos) {
  const std::streamsize width = os.width(0);
  if (width > 0 && static_cast<size_t>(width) > rep.size()) {
    const size_t count = static_cast<size_t>(width) - rep.size();
    const std::ios_base::fmtflags adjust = os.flags() & std::ios_base::adjustfield;
    if (adjust == std::ios_base::left) {
      rep.append(count, os.fill());
    } else if (adjust == std::ios_base::internal) {
      rep.insert(internal_pos, count, os.fill());
    } else {
      rep.insert(size_t{0}, count, os.fill());
    }
  }
  return os << rep;
}

// Where internal adjustment pads a hexadecimal text with a base prefix.
size_t HexPrefixLength(uint128 v, std::ios_base::fmtflags flags) {
  return (flags & std::ios_base::showbase) && BaseOf(flags) == Base::kHex && v != 0 ? 2 : 0;
}

}  // namespace
}  // namespace int128_internal

using int128_internal::DivMod;
using int128_internal::Magnitude;

uint128::uint128(float v) : uint128(int128_internal::MakeUint128FromFloat(v)) {}
uint128::uint128(double v) : uint128(int128_internal::MakeUint128FromFloat(v)) {}
uint128::uint128(long double v) : uint128(int128_internal::MakeUint128FromFloat(v)) {}

int128::int128(float v) : int128(int128_internal::MakeInt128FromFloat(v)) {}
int128::int128(double v) : int128(int128_internal::MakeInt128FromFloat(v)) {}
int128::int128(long double v) : int128(int128_internal::MakeInt128FromFloat(v)) {}

std::string uint128::ToString() const {
  std::string out;
  int128_internal::AppendBaseText(*this, std::ios_base::dec, &out);
  return out;
}

std::string int128::ToString() const {
  std::string out;
  if (Int128High64(*this) < 0) out.push_back('-');
  int128_internal::AppendBaseText(Magnitude(*this), std::ios_base::dec, &out);
  return out;
}

std::ostream& operator<<(std::ostream& os, uint128 v) {
  const std::ios_base::fmtflags flags = os.flags();
  std::string rep;
  int128_internal::AppendBaseText(v, flags, &rep);
  return int128_internal::WritePadded(os, rep, int128_internal::HexPrefixLength(v, flags));
}

std::ostream& operator<<(std::ostream& os, int128 v) {
  const std::ios_base::fmtflags flags = os.flags();
  std::string rep;
  if (int128_internal::BaseOf(flags) == int128_internal::Base::kDecimal) {
    if (Int128High64(v) < 0) {
      rep.push_back('-');
    } else if (flags & std::ios_base::showpos) {
      rep.push_back('+');
    }
    int128_internal::AppendBaseText(Magnitude(v), flags, &rep);
    return int128_internal::WritePadded(os, rep, rep[0] == '-' || rep[0] == '+' ? 1 : 0);
  }
  // Hexadecimal and octal print the two's-complement bit pattern.
  int128_internal::AppendBaseText(uint128(v), flags, &rep);
  return int128_internal::WritePadded(os, rep, int128_internal::HexPrefixLength(uint128(v), flags));
}

ZELK_NAMESPACE_END
