// Integers and doubles to text, text to integers and bools (safe_strto*, SimpleAto*).

#include "zelk/strings/numbers.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "zelk/base/attributes.h"
#include "zelk/base/internal/digit_tables.h"
#include "zelk/base/internal/unaligned_access.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/strings/ascii.h"

ZELK_NAMESPACE_BEGIN
namespace numbers_internal {

constexpr char kHexTable[513] =
    "000102030405060708090a0b0c0d0e0f"
    "101112131415161718191a1b1c1d1e1f"
    "202122232425262728292a2b2c2d2e2f"
    "303132333435363738393a3b3c3d3e3f"
    "404142434445464748494a4b4c4d4e4f"
    "505152535455565758595a5b5c5d5e5f"
    "606162636465666768696a6b6c6d6e6f"
    "707172737475767778797a7b7c7d7e7f"
    "808182838485868788898a8b8c8d8e8f"
    "909192939495969798999a9b9c9d9e9f"
    "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"
    "b0b1b2b3b4b5b6b7b8b9babbbcbdbebf"
    "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf"
    "d0d1d2d3d4d5d6d7d8d9dadbdcdddedf"
    "e0e1e2e3e4e5e6e7e8e9eaebecedeeef"
    "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

namespace {

// ---------------------------------------------------------------------------
// Integer to text.

constexpr uint32_t kTenToThe8 = 100000000;
constexpr uint64_t kAsciiZeros = 0x3030303030303030ull;

// The eight decimal digits of n < 10^8 as byte values 0 to 9, the most
// significant digit in the lowest byte.  Both 4-digit halves are split at
// once in one register: x / 100 is (x * 10486) >> 20 for x < 10^4, and x / 10
// is (x * 103) >> 10 for x < 100.
inline uint64_t PrepareEightDigits(uint32_t n) {
  const uint32_t hi = n / 10000;
  const uint32_t lo = n % 10000;
  const uint64_t merged = hi | (static_cast<uint64_t>(lo) << 32);
  const uint64_t div100 = ((merged * 10486u) >> 20) & ((0x7Full << 32) | 0x7Full);
  const uint64_t mod100 = merged - 100u * div100;
  const uint64_t hundreds = (mod100 << 16) + div100;
  uint64_t tens = (hundreds * 103u) >> 10;
  tens &= (0xFull << 48) | (0xFull << 32) | (0xFull << 16) | 0xFull;
  tens += (hundreds - 10u * tens) << 8;
  return tens;
}

inline void StoreEightBytes(uint64_t bytes, char* out) {
  base_internal::UnalignedStoreLittleEndian64(out, bytes);
}

// n < 10^8, written as exactly eight digits.
inline char* WriteEightDigits(uint32_t n, char* out) {
  StoreEightBytes(PrepareEightDigits(n) + kAsciiZeros, out);
  return out + 8;
}

inline char* EncodeUint64(uint64_t n, char* out) {
  if (n <= std::numeric_limits<uint32_t>::max()) {
    return base_internal::WriteDecimal(static_cast<uint32_t>(n), out);
  }
  const uint64_t top = n / kTenToThe8;
  const uint32_t low = static_cast<uint32_t>(n - top * kTenToThe8);
  if (top >= kTenToThe8) {
    const uint64_t leading = top / kTenToThe8;  // at most 1844
    const uint32_t middle = static_cast<uint32_t>(top - leading * kTenToThe8);
    out = base_internal::WriteDecimal(static_cast<uint32_t>(leading), out);
    out = WriteEightDigits(middle, out);
  } else {
    out = base_internal::WriteDecimal(static_cast<uint32_t>(top), out);
  }
  return WriteEightDigits(low, out);
}

}  // namespace

char* FastIntToBuffer(uint64_t value, char* buffer) {
  buffer = EncodeUint64(value, buffer);
  *buffer = '\0';
  return buffer;
}

char* FastIntToBuffer(int64_t value, char* buffer) {
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *buffer++ = '-';
    magnitude = 0u - magnitude;
  }
  buffer = EncodeUint64(magnitude, buffer);
  *buffer = '\0';
  return buffer;
}

// ---------------------------------------------------------------------------
// Six significant digits.

namespace {

// A 128-bit fixed-point value for the exact tie decision.
struct Wide {
  uint64_t hi;
  uint64_t lo;
};

inline bool operator>(Wide a, Wide b) { return a.hi != b.hi ? a.hi > b.hi : a.lo > b.lo; }
inline bool operator==(Wide a, Wide b) { return a.hi == b.hi && a.lo == b.lo; }

// v * m keeping the top 128 bits of the product.
Wide MultiplyKeepTop(Wide v, uint32_t m) {
  const uint64_t limbs[4] = {v.lo & 0xffffffffu, v.lo >> 32, v.hi & 0xffffffffu, v.hi >> 32};
  uint64_t product[5];
  uint64_t carry = 0;
  for (int i = 0; i < 4; ++i) {
    const uint64_t p = limbs[i] * m + carry;
    product[i] = p & 0xffffffffu;
    carry = p >> 32;
  }
  product[4] = carry;
  Wide r{(product[3] << 32) | product[2], (product[1] << 32) | product[0]};
  if (product[4] != 0) {
    const int overflow_bits = 32 - __builtin_clz(static_cast<uint32_t>(product[4]));
    r.lo = (r.lo >> overflow_bits) | (r.hi << (64 - overflow_bits));
    r.hi = (r.hi >> overflow_bits) | (product[4] << (64 - overflow_bits));
  }
  return r;
}

// x * 5^e as the top 128 bits, shifted left until bit 127 is set.
Wide PowFive(uint64_t x, int e) {
  static constexpr uint32_t kFivePow[13] = {
      1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125, 9765625, 48828125, 244140625};
  Wide r{x, 0};
  while (e >= 13) {
    r = MultiplyKeepTop(r, 1220703125u);
    e -= 13;
  }
  r = MultiplyKeepTop(r, kFivePow[e]);
  if (r.hi == 0) {
    r.hi = r.lo;
    r.lo = 0;
  }
  const int shift = __builtin_clzll(r.hi);
  if (shift != 0) {
    r.hi = (r.hi << shift) | (r.lo >> (64 - shift));
    r.lo <<= shift;
  }
  return r;
}

struct SixDigits {
  int exponent;  // of the first digit
  char digits[6];
};

// Splits a positive finite value into six correctly rounded digits.
SixDigits SplitToSix(const double value) {
  int exp = 5;
  double d = value;
  // Scale into [99999.5, 999999.5) with as few roundings as possible: each
  // step is one multiplication, and the result carries an error far below
  // the 1/65536 window of the exact check.
  if (d >= 999999.5) {
    if (d >= 1e261) d *= 1e-256, exp += 256;
    if (d >= 1e133) d *= 1e-128, exp += 128;
    if (d >= 1e69) d *= 1e-64, exp += 64;
    if (d >= 1e37) d *= 1e-32, exp += 32;
    if (d >= 1e21) d *= 1e-16, exp += 16;
    if (d >= 1e13) d *= 1e-8, exp += 8;
    if (d >= 1e9) d *= 1e-4, exp += 4;
    if (d >= 1e7) d *= 1e-2, exp += 2;
    if (d >= 1e6) d *= 1e-1, exp += 1;
  } else {
    if (d < 1e-250) d *= 1e256, exp -= 256;
    if (d < 1e-122) d *= 1e128, exp -= 128;
    if (d < 1e-58) d *= 1e64, exp -= 64;
    if (d < 1e-26) d *= 1e32, exp -= 32;
    if (d < 1e-10) d *= 1e16, exp -= 16;
    if (d < 1e-2) d *= 1e8, exp -= 8;
    if (d < 1e2) d *= 1e4, exp -= 4;
    if (d < 1e4) d *= 1e2, exp -= 2;
    if (d < 1e5) d *= 1e1, exp -= 1;
  }
  const uint64_t k = static_cast<uint64_t>(d * 65536);
  uint32_t n;
  const uint64_t fraction = k & 0xffff;
  if (fraction != 32767 && fraction != 32768) {
    n = static_cast<uint32_t>((k + 32768) >> 16);
  } else {
    // Near a tie: compare the exact value with (n + 1/2) * 10^(exp - 5).
    n = static_cast<uint32_t>(k >> 16);
    int binary_exponent;
    const double m = std::frexp(value, &binary_exponent);
    const uint64_t mantissa = static_cast<uint64_t>(m * 9223372036854775808.0) << 1;
    Wide edge, val;
    if (exp >= 6) {
      edge = PowFive(2 * uint64_t{n} + 1, exp - 5);
      val = Wide{mantissa, 0};
    } else {
      edge = PowFive(2 * uint64_t{n} + 1, 0);
      val = PowFive(mantissa, 5 - exp);
    }
    if (val > edge) {
      ++n;
    } else if (val == edge) {
      n += n & 1;
    }
  }
  if (n == 1000000) {
    n = 100000;
    exp += 1;
  }
  SixDigits result;
  result.exponent = exp;
  PutTwoDigits(n / 10000, result.digits);
  n %= 10000;
  PutTwoDigits(n / 100, result.digits + 2);
  PutTwoDigits(n % 100, result.digits + 4);
  return result;
}

// Drops trailing zeros of a fraction, and its point if nothing is left.
inline char* TrimFraction(char* begin_of_fraction, char* end) {
  while (end > begin_of_fraction && end[-1] == '0') --end;
  if (end == begin_of_fraction) --end;  // the '.'
  return end;
}

}  // namespace

size_t SixDigitsToBuffer(double d, char* const buffer) {
  char* out = buffer;
  if (std::isnan(d)) {
    std::memcpy(out, "nan", 4);
    return 3;
  }
  if (d == 0) {
    if (std::signbit(d)) *out++ = '-';
    *out++ = '0';
    *out = '\0';
    return static_cast<size_t>(out - buffer);
  }
  if (d < 0) {
    *out++ = '-';
    d = -d;
  }
  if (d > DBL_MAX) {
    std::memcpy(out, "inf", 4);
    return static_cast<size_t>(out + 3 - buffer);
  }
  const SixDigits six = SplitToSix(d);
  const char* digits = six.digits;
  const int exp = six.exponent;
  switch (exp) {
    case 5:
      std::memcpy(out, digits, 6);
      out += 6;
      break;
    case 4:
      std::memcpy(out, digits, 5);
      out += 5;
      if (digits[5] != '0') {
        *out++ = '.';
        *out++ = digits[5];
      }
      break;
    case 3:
      std::memcpy(out, digits, 4);
      out += 4;
      if (digits[4] != '0' || digits[5] != '0') {
        *out++ = '.';
        *out++ = digits[4];
        if (digits[5] != '0') *out++ = digits[5];
      }
      break;
    case 2:
    case 1:
    case 0: {
      const int whole = exp + 1;
      std::memcpy(out, digits, static_cast<size_t>(whole));
      out += whole;
      char* point = out;
      *out++ = '.';
      std::memcpy(out, digits + whole, static_cast<size_t>(6 - whole));
      out = TrimFraction(point + 1, out + (6 - whole));
      break;
    }
    case -1:
    case -2:
    case -3:
    case -4: {
      *out++ = '0';
      char* point = out;
      *out++ = '.';
      for (int i = -1; i > exp; --i) *out++ = '0';
      std::memcpy(out, digits, 6);
      out = TrimFraction(point + 1, out + 6);
      break;
    }
    default: {
      *out++ = digits[0];
      char* point = out;
      *out++ = '.';
      std::memcpy(out, digits + 1, 5);
      out = TrimFraction(point + 1, out + 5);
      *out++ = 'e';
      *out++ = exp > 0 ? '+' : '-';
      int magnitude = exp > 0 ? exp : -exp;
      if (magnitude >= 100) {
        *out++ = static_cast<char>('0' + magnitude / 100);
        magnitude %= 100;
      }
      PutTwoDigits(static_cast<uint32_t>(magnitude), out);
      out += 2;
      break;
    }
  }
  *out = '\0';
  return static_cast<size_t>(out - buffer);
}

// ---------------------------------------------------------------------------
// Text to integer.

namespace {

// Digit values; 36 for every byte that is no digit in any base.
constexpr unsigned char DigitValueOf(int c) {
  return static_cast<unsigned char>(c >= '0' && c <= '9'   ? c - '0'
                                    : c >= 'a' && c <= 'z' ? c - 'a' + 10
                                    : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                                           : 36);
}

struct DigitTable {
  unsigned char value[256] = {};
};
constexpr DigitTable MakeDigitTable() {
  DigitTable t;
  for (int c = 0; c < 256; ++c) t.value[c] = DigitValueOf(c);
  return t;
}
constexpr DigitTable kDigits = MakeDigitTable();

// Limit / base for every base 2 to 36 (0 for bases 0 and 1), truncated
// toward zero.
template <typename T>
struct LimitTable {
  T over_base[37] = {};
};
template <typename T>
constexpr LimitTable<T> MakeLimitTable(T limit) {
  LimitTable<T> t;
  for (int b = 2; b <= 36; ++b) t.over_base[b] = static_cast<T>(limit / b);
  return t;
}
template <typename T>
struct Limits {
  static constexpr LimitTable<T> kMaxOverBase = MakeLimitTable<T>(std::numeric_limits<T>::max());
  static constexpr LimitTable<T> kMinOverBase = MakeLimitTable<T>(std::numeric_limits<T>::min());
};

// The 128-bit tables, kept as (high, low) words: the division runs at
// compile time on 64-bit halves, the same on every target.
struct WideLimitTable {
  uint64_t hi[37] = {};
  uint64_t lo[37] = {};
};
// (hi, lo) / b for 2 <= b <= 36; the remainder of each step stays below b,
// so the 32-bit steps cannot overflow.
constexpr WideLimitTable MakeWideLimitTable(uint64_t hi, uint64_t lo, bool negate) {
  WideLimitTable t;
  for (uint64_t b = 2; b <= 36; ++b) {
    uint64_t q_hi = hi / b;
    uint64_t r = hi % b;
    uint64_t t1 = (r << 32) | (lo >> 32);
    uint64_t q1 = t1 / b;
    r = t1 % b;
    uint64_t t0 = (r << 32) | (lo & 0xffffffffu);
    uint64_t q0 = t0 / b;
    uint64_t q_lo = (q1 << 32) | q0;
    if (negate) {  // two's complement of (q_hi, q_lo)
      q_lo = ~q_lo + 1;
      q_hi = ~q_hi + (q_lo == 0 ? 1 : 0);
    }
    t.hi[b] = q_hi;
    t.lo[b] = q_lo;
  }
  return t;
}
constexpr WideLimitTable kUint128MaxOverBase =
    MakeWideLimitTable(~uint64_t{0}, ~uint64_t{0}, false);
constexpr WideLimitTable kInt128MaxOverBase =
    MakeWideLimitTable(~uint64_t{0} >> 1, ~uint64_t{0}, false);
// |min| = 2^127; the quotient is negated.
constexpr WideLimitTable kInt128MinOverBase = MakeWideLimitTable(uint64_t{1} << 63, 0, true);

template <typename T>
struct Bounds {
  T max, min, max_over_base, min_over_base;
};

template <typename T>
inline Bounds<T> BoundsFor(int base) {
  if constexpr (std::is_same<T, uint128>::value) {
    return {Uint128Max(), uint128(0),
            MakeUint128(kUint128MaxOverBase.hi[base], kUint128MaxOverBase.lo[base]), uint128(0)};
  } else if constexpr (std::is_same<T, int128>::value) {
    return {
        Int128Max(), Int128Min(),
        MakeInt128(static_cast<int64_t>(kInt128MaxOverBase.hi[base]), kInt128MaxOverBase.lo[base]),
        MakeInt128(static_cast<int64_t>(kInt128MinOverBase.hi[base]), kInt128MinOverBase.lo[base])};
  } else {
    return {std::numeric_limits<T>::max(), std::numeric_limits<T>::min(),
            Limits<T>::kMaxOverBase.over_base[base], Limits<T>::kMinOverBase.over_base[base]};
  }
}

// The whitespace class of the ASCII table (space, \t \n \v \f \r), without
// the table load on the parser's hot path.
inline bool IsAsciiSpace(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; }

// Eight ASCII digits loaded little-endian (first digit in the low byte):
// whether all are digits, and their value, combined pairwise in one register.
inline bool IsEightDigits(uint64_t chunk) {
  return ((chunk & 0xF0F0F0F0F0F0F0F0ull) |
          (((chunk + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ==
         0x3333333333333333ull;
}
inline uint32_t EightDigitsValue(uint64_t chunk) {
  chunk -= 0x3030303030303030ull;
  chunk = chunk * 10 + (chunk >> 8);  // two-digit values in the even bytes
  chunk = (((chunk & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
           (((chunk >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
          32;
  return static_cast<uint32_t>(chunk);
}

// Strips whitespace, reads the sign and the base prefix.  On success
// [*begin, *end) holds the digits (possibly none, for "0" in base 0).
ZELK_ATTRIBUTE_ALWAYS_INLINE inline bool ParseSignAndBase(std::string_view text, const char** begin,
                                                          const char** end, int* base_ptr,
                                                          bool* negative) {
  if (text.data() == nullptr) return false;
  const char* start = text.data();
  const char* stop = start + text.size();
  while (start < stop && IsAsciiSpace(*start)) ++start;
  while (start < stop && IsAsciiSpace(stop[-1])) --stop;
  if (start >= stop) return false;
  // Branch-free: the sign of random numbers is unpredictable.
  const bool minus = *start == '-';
  start += minus | (*start == '+');
  *negative = minus;
  if (start >= stop) return false;
  int base = *base_ptr;
  const auto is_x = [](char c) { return c == 'x' || c == 'X'; };
  if (base == 16) {
    if (stop - start >= 2 && start[0] == '0' && is_x(start[1])) {
      start += 2;
      if (start >= stop) return false;
    }
  } else if (base == 0) {
    if (start[0] == '0') {
      if (stop - start >= 2 && is_x(start[1])) {
        start += 2;
        base = 16;
        if (start >= stop) return false;
      } else {
        start += 1;
        base = 8;
      }
    } else {
      base = 10;
    }
  } else if (base < 2 || base > 36) {
    return false;
  }
  *begin = start;
  *end = stop;
  *base_ptr = base;
  return true;
}

template <typename T>
bool ParseInteger(std::string_view text, T* value_out, int base) {
  *value_out = T(0);
  const char* p;
  const char* end;
  bool negative;
  if (!ParseSignAndBase(text, &p, &end, &base, &negative)) return false;
  if constexpr (!std::is_same<T, uint128>::value && !std::is_same<T, int128>::value) {
    // Decimal text that cannot overflow 64 bits: accumulate without checks,
    // then compare with the limit once.  Any bad digit takes the general
    // loop below, which knows what to store for it.
    if (base == 10 && end - p <= 19) {
      uint64_t magnitude = 0;
      const char* q = p;
      // Only 64-bit values are often long enough to pay for the extra test.
      while (sizeof(T) == 8 && end - q >= 8) {
        const uint64_t chunk = base_internal::UnalignedLoadLittleEndian64(q);
        if (!IsEightDigits(chunk)) break;
        magnitude = magnitude * 100000000 + EightDigitsValue(chunk);
        q += 8;
      }
      for (; q < end; ++q) {
        const unsigned digit = static_cast<unsigned char>(*q) - unsigned{'0'};
        if (digit > 9) break;
        magnitude = magnitude * 10 + digit;
      }
      if (q == end && (std::is_signed<T>::value || !negative)) {
        using U = std::make_unsigned_t<T>;
        // |min| is max + 1; the sign is applied without a branch.
        const uint64_t limit = uint64_t{static_cast<U>(std::numeric_limits<T>::max())} + negative;
        if (ZELK_PREDICT_FALSE(magnitude > limit)) {
          *value_out = negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
          return false;
        }
        const uint64_t sign_mask = 0 - static_cast<uint64_t>(negative);
        *value_out = static_cast<T>(static_cast<U>((magnitude ^ sign_mask) - sign_mask));
        return true;
      }
    }
  }
  const Bounds<T> bounds = BoundsFor<T>(base);
  const T base_t = T(base);
  T value = T(0);
  if (!negative) {
    for (; p < end; ++p) {
      const unsigned digit = kDigits.value[static_cast<unsigned char>(*p)];
      if (digit >= static_cast<unsigned>(base)) {
        *value_out = value;
        return false;
      }
      if (value > bounds.max_over_base) {
        *value_out = bounds.max;
        return false;
      }
      value = static_cast<T>(value * base_t);
      if (value > static_cast<T>(bounds.max - T(digit))) {
        *value_out = bounds.max;
        return false;
      }
      value = static_cast<T>(value + T(digit));
    }
  } else {
    if constexpr (std::is_same<T, uint128>::value || std::is_unsigned<T>::value) {
      return false;  // even "-0"
    } else {
      for (; p < end; ++p) {
        const unsigned digit = kDigits.value[static_cast<unsigned char>(*p)];
        if (digit >= static_cast<unsigned>(base)) {
          *value_out = value;
          return false;
        }
        if (value < bounds.min_over_base) {
          *value_out = bounds.min;
          return false;
        }
        value = static_cast<T>(value * base_t);
        if (value < static_cast<T>(bounds.min + T(digit))) {
          *value_out = bounds.min;
          return false;
        }
        value = static_cast<T>(value - T(digit));
      }
    }
  }
  *value_out = value;
  return true;
}

}  // namespace

bool safe_strto8_base(std::string_view text, int8_t* value, int base) {
  return ParseInteger(text, value, base);
}
bool safe_strto16_base(std::string_view text, int16_t* value, int base) {
  return ParseInteger(text, value, base);
}
bool safe_strto32_base(std::string_view text, int32_t* value, int base) {
  return ParseInteger(text, value, base);
}
bool safe_strto64_base(std::string_view text, int64_t* value, int base) {
  return ParseInteger(text, value, base);
}
bool safe_strto128_base(std::string_view text, int128* value, int base) {
  return ParseInteger(text, value, base);
}
bool safe_strtou8_base(std::string_view text, uint8_t* value, int base) {
  return ParseInteger(text, value, base);
}
bool safe_strtou16_base(std::string_view text, uint16_t* value, int base) {
  return ParseInteger(text, value, base);
}
bool safe_strtou32_base(std::string_view text, uint32_t* value, int base) {
  return ParseInteger(text, value, base);
}
bool safe_strtou64_base(std::string_view text, uint64_t* value, int base) {
  return ParseInteger(text, value, base);
}
bool safe_strtou128_base(std::string_view text, uint128* value, int base) {
  return ParseInteger(text, value, base);
}

}  // namespace numbers_internal

bool SimpleAtob(std::string_view text, bool* out) {
  ZELK_RAW_CHECK(out != nullptr, "Output pointer must not be nullptr.");
  const auto equals = [text](std::string_view word) {
    if (text.size() != word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      if (ascii_tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    }
    return true;
  };
  if (equals("true") || equals("t") || equals("yes") || equals("y") || equals("1")) {
    *out = true;
    return true;
  }
  if (equals("false") || equals("f") || equals("no") || equals("n") || equals("0")) {
    *out = false;
    return true;
  }
  return false;
}

ZELK_NAMESPACE_END
