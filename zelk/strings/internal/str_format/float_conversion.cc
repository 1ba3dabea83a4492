// Exact %f %e %g %a conversions of float, double and long double.

#include "zelk/strings/internal/str_format/float_conversion.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "zelk/base/attributes.h"
#include "zelk/base/internal/digit_tables.h"
#include "zelk/numeric/int128.h"
#include "zelk/strings/internal/str_format/digits.h"
#include "zelk/strings/numbers.h"

ZELK_NAMESPACE_BEGIN
namespace str_format_internal {
namespace {

using Conv = FormatConversionChar;

// The big-number paths size their stack scratch in steps of this many 32-bit
// chunks, up to kMaxChunkSteps steps.  The widest value of any supported type
// (an 80-bit long double) needs at most 517 chunks.
constexpr int kChunkStep = 128;
constexpr int kMaxChunkSteps = 5;

struct FormatState {
  char sign;  // 0 for none, '-', '+' or ' '
  bool upper;
  size_t precision;
  const FormatConversionSpecImpl& conv;
  FormatSinkImpl* sink;
};

// Lays out [sign][prefix][body][`zeros` '0's][suffix] in the conversion's width:
// spaces in front, zeros after the prefix with the zero flag, or spaces
// behind with the left flag.
void Emit(const FormatState& st, std::string_view prefix, std::string_view body, size_t zeros,
          std::string_view suffix) {
  const size_t len = (st.sign != 0 ? 1 : 0) + prefix.size() + body.size() + zeros + suffix.size();
  const int width = st.conv.width();
  const size_t fill = width >= 0 && len < static_cast<size_t>(width) ? width - len : 0;
  const bool left = st.conv.has_left_flag();
  const bool zero_pad = st.conv.has_zero_flag() && !left;
  FormatSinkImpl* sink = st.sink;
  if (!left && !zero_pad) sink->Append(fill, ' ');
  if (st.sign != 0) sink->Append(1, st.sign);
  sink->Append(prefix);
  if (zero_pad) sink->Append(fill, '0');
  sink->Append(body);
  sink->Append(zeros, '0');
  sink->Append(suffix);
  if (left) sink->Append(fill, ' ');
}

// Writes 'e'/'E' (or 'p'/'P'), the exponent's sign and at least min_digits
// digits of its magnitude; returns the length.
size_t PutExponent(char* out, char letter, int exp, int min_digits) {
  char* p = out;
  *p++ = letter;
  *p++ = exp < 0 ? '-' : '+';
  uint32_t mag = exp < 0 ? 0u - static_cast<uint32_t>(exp) : static_cast<uint32_t>(exp);
  char tmp[12];
  char* t = tmp + sizeof(tmp);
  int n = 0;
  do {
    *--t = static_cast<char>('0' + mag % 10);
    mag /= 10;
    ++n;
  } while (mag != 0);
  for (; n < min_digits; ++n) *p++ = '0';
  const size_t len = static_cast<size_t>(tmp + sizeof(tmp) - t);
  std::memcpy(p, t, len);
  return static_cast<size_t>(p - out) + len;
}

// ---------------------------------------------------------------------------
// Fractions f / 2^n and their decimal digits.  Each kind offers Next() (the
// next digit), IsZero() (no non-zero digit follows) and CompareHalf() (the
// rest against one half: -1, 0 or 1).

// n in [1, 60]: multiplying by 10 stays within 64 bits.
class SmallFraction {
 public:
  static constexpr bool kBatched = false;
  SmallFraction(uint64_t f, int n) : f_(f), n_(n), mask_((uint64_t{1} << n) - 1) {}
  bool IsZero() const { return f_ == 0; }
  uint32_t Next() {
    f_ *= 10;
    const uint32_t d = static_cast<uint32_t>(f_ >> n_);
    f_ &= mask_;
    return d;
  }
  int CompareHalf() const {
    const uint64_t half = uint64_t{1} << (n_ - 1);
    return f_ < half ? -1 : f_ > half ? 1 : 0;
  }

 private:
  uint64_t f_;
  int n_;
  uint64_t mask_;
};

// n in [61, 124].
class MediumFraction {
 public:
  static constexpr bool kBatched = false;
  MediumFraction(uint64_t f, int n) : f_(f), n_(n), mask_((uint128(1) << n) - 1) {}
  bool IsZero() const { return f_ == 0; }
  uint32_t Next() {
    f_ = (f_ << 3) + (f_ << 1);
    const uint32_t d = static_cast<uint32_t>(Uint128Low64(f_ >> n_));
    f_ &= mask_;
    return d;
  }
  int CompareHalf() const {
    const uint128 half = uint128(1) << (n_ - 1);
    return f_ < half ? -1 : half < f_ ? 1 : 0;
  }

 private:
  uint128 f_;
  int n_;
  uint128 mask_;
};

// A fraction of k 32-bit chunks (little-endian), value W / 2^(32k).  Only
// the chunks in [lo_, hi_) can be non-zero.
class BigFraction {
 public:
  static constexpr bool kBatched = true;
  // The fraction mantissa / 2^n, for n in (124, 32k].
  BigFraction(uint32_t* words, int k, uint64_t mantissa, int n) : words_(words), k_(k) {
    std::memset(words, 0, sizeof(uint32_t) * static_cast<size_t>(k));
    const int shift = 32 * k - n;  // 0..31
    const uint64_t low = mantissa << shift;
    const uint64_t high = shift == 0 ? 0 : mantissa >> (64 - shift);
    words_[0] = static_cast<uint32_t>(low);
    words_[1] = static_cast<uint32_t>(low >> 32);
    words_[2] = static_cast<uint32_t>(high);
    hi_ = 3;
    Trim();
  }
  bool IsZero() const { return lo_ >= hi_; }
  uint32_t Next() { return Multiply(10); }
  uint32_t Next9() { return Multiply(1000000000); }
  int CompareHalf() const {
    if (hi_ < k_) return -1;
    const uint32_t top = words_[k_ - 1];
    if (top != 0x80000000u) return top < 0x80000000u ? -1 : 1;
    return lo_ < k_ - 1 ? 1 : 0;
  }

 private:
  // Multiplies by m and returns the integer part that leaves the top.
  uint32_t Multiply(uint32_t m) {
    uint64_t carry = 0;
    for (int i = lo_; i < hi_; ++i) {
      const uint64_t p = uint64_t{words_[i]} * m + carry;
      words_[i] = static_cast<uint32_t>(p);
      carry = p >> 32;
    }
    uint32_t out = 0;
    if (hi_ < k_) {
      if (carry != 0) words_[hi_++] = static_cast<uint32_t>(carry);
    } else {
      out = static_cast<uint32_t>(carry);
    }
    Trim();
    return out;
  }
  void Trim() {
    while (lo_ < hi_ && words_[lo_] == 0) ++lo_;
    while (hi_ > lo_ && words_[hi_ - 1] == 0) --hi_;
  }

  uint32_t* words_;
  int k_;
  int lo_ = 0;
  int hi_ = 0;
};

// The empty fraction of integral values.
using NoFraction = SmallFraction;
NoFraction MakeNoFraction() { return NoFraction(0, 1); }

// Pulls up to max digits of frac into out, stopping once no non-zero digit
// is left; returns the count.
template <typename Frac>
size_t PullDigits(Frac& frac, char* out, size_t max) {
  size_t k = 0;
  if constexpr (Frac::kBatched) {
    while (max - k >= 9 && !frac.IsZero()) {
      PutZeroPaddedDigits(frac.Next9(), 9, out + k + 9);
      k += 9;
    }
  }
  while (k < max && !frac.IsZero()) {
    out[k++] = static_cast<char>('0' + frac.Next());
  }
  return k;
}

// Whether the kept digits, ending in last_kept, round up given the dropped
// digits and the fraction that follows them: above one half up, below it
// down, exactly one half to even.
template <typename Frac>
bool RoundsUp(char last_kept, const char* dropped, size_t n_dropped, const Frac& frac) {
  const bool odd = ((last_kept - '0') & 1) != 0;
  if (n_dropped == 0) {
    if (frac.IsZero()) return false;
    const int c = frac.CompareHalf();
    return c > 0 || (c == 0 && odd);
  }
  if (dropped[0] != '5') return dropped[0] > '5';
  for (size_t i = 1; i < n_dropped; ++i) {
    if (dropped[i] != '0') return true;
  }
  return !frac.IsZero() || odd;
}

// Adds one to the digit at last, carrying through '9's and over a '.'; the
// caller keeps a '0' in front of the digits for a carry out of the first.
void RoundUp(char* last) {
  for (char* p = last;; --p) {
    if (*p == '.') continue;
    if (*p == '9') {
      *p = '0';
      continue;
    }
    ++*p;
    return;
  }
}

// ---------------------------------------------------------------------------
// The styles, over digits already in a work buffer.  work[0] is the carry
// slot; the digits start at work + 1.

// f, F.  work[1 .. 1 + int_len) holds the integral digits.  The buffer needs
// room for them, a '.', and min(precision, digits left in frac).
template <typename Frac>
void FinishFixed(char* work, size_t int_len, Frac& frac, const FormatState& st) {
  work[0] = '0';
  char* p = work + 1 + int_len;
  char* last = p - 1;
  if (st.precision > 0 || st.conv.has_alt_flag()) *p++ = '.';
  const size_t k = PullDigits(frac, p, st.precision);
  p += k;
  if (k > 0) last = p - 1;
  if (k == st.precision && RoundsUp(*last, nullptr, 0, frac)) RoundUp(last);
  char* start = work[0] == '0' ? work + 1 : work;
  Emit(st, "", std::string_view(start, static_cast<size_t>(p - start)), st.precision - k, "");
}

// Strips the trailing '0's of a fractional part, then a bare '.'.
size_t StripTrailingZeros(const char* body, size_t len) {
  if (std::memchr(body, '.', len) == nullptr) return len;
  while (body[len - 1] == '0') --len;
  if (body[len - 1] == '.') --len;
  return len;
}

// e, E, g, G.  work[1 .. 1 + head_len) holds the leading significant digits
// (the first non-zero, or a lone '0' for zero) and exp10 is the decimal
// exponent of the first.  The buffer needs room for the head, the digits
// still wanted from frac, and 6 more bytes.
template <typename Frac>
void FinishSignificant(char* work, size_t head_len, int exp10, Frac& frac, const FormatState& st) {
  const Conv c = st.conv.conversion_char();
  const bool general = c == Conv::g || c == Conv::G || c == Conv::v;
  const bool alt = st.conv.has_alt_flag();
  const size_t count = general ? (st.precision == 0 ? 1 : st.precision) : st.precision + 1;
  work[0] = '0';
  char* digits = work + 1;
  size_t written;
  if (head_len >= count) {
    written = count;
    if (RoundsUp(digits[count - 1], digits + count, head_len - count, frac)) {
      RoundUp(digits + count - 1);
    }
  } else {
    written = head_len + PullDigits(frac, digits + head_len, count - head_len);
    if (written == count && RoundsUp(digits[count - 1], nullptr, 0, frac)) {
      RoundUp(digits + count - 1);
    }
  }
  if (work[0] != '0') {  // carried out of the first digit: "1000..."
    digits = work;
    ++exp10;
  }
  // digits[0 .. written) are significant; count - written '0's follow.
  char exponent[16];
  size_t exponent_len = 0;
  const char e_char = st.upper ? 'E' : 'e';
  const bool exponential = !general || exp10 < -4 || exp10 >= static_cast<int>(count);
  if (exponential) {
    // "d.ddd": the first digit moves into the slot in front of it.
    work[0] = digits[0];
    size_t len = 1;
    size_t zeros = 0;
    if (count > 1 || alt) {
      // Without a carry the digits after the first already follow the '.';
      // after one they are all '0', as is the byte the '.' overwrites.
      work[1] = '.';
      len = written + 1;
      zeros = count - written;
    }
    if (general && !alt) {
      len = StripTrailingZeros(work, len);
      zeros = 0;
    }
    exponent_len = PutExponent(exponent, e_char, exp10, 2);
    Emit(st, "", std::string_view(work, len), zeros, std::string_view(exponent, exponent_len));
    return;
  }
  // Fixed notation for %g, with count - 1 - exp10 fractional digits.
  size_t len;
  size_t zeros;
  if (exp10 >= 0) {
    const size_t int_len = static_cast<size_t>(exp10) + 1;
    for (size_t i = written; i < int_len; ++i) digits[i] = '0';
    const size_t used = written > int_len ? written : int_len;
    len = used;
    if (written > int_len || alt) {
      std::memmove(digits + int_len + 1, digits + int_len, used - int_len);
      digits[int_len] = '.';
      ++len;
    }
    zeros = count - used;
  } else {
    const size_t lead = static_cast<size_t>(1 - exp10);  // "0." and zeros
    std::memmove(digits + lead, digits, written);
    digits[0] = '0';
    digits[1] = '.';
    for (size_t i = 2; i < lead; ++i) digits[i] = '0';
    len = lead + written;
    zeros = count - written;
  }
  if (!alt) {
    len = StripTrailingZeros(digits, len);
    zeros = 0;
  }
  Emit(st, "", std::string_view(digits, len), zeros, "");
}

// The first significant digits of a non-zero fraction below one, at work + 1;
// returns their count and sets exp10.
template <typename Frac>
size_t FirstSignificant(Frac& frac, char* work, int* exp10) {
  int consumed = 0;
  if constexpr (Frac::kBatched) {
    for (;;) {
      const uint32_t group = frac.Next9();
      if (group != 0) {
        char tmp[9];
        PutZeroPaddedDigits(group, 9, tmp + 9);
        int lz = 0;
        while (tmp[lz] == '0') ++lz;
        std::memcpy(work + 1, tmp + lz, static_cast<size_t>(9 - lz));
        *exp10 = -(consumed + lz + 1);
        return static_cast<size_t>(9 - lz);
      }
      consumed += 9;
    }
  } else {
    for (;;) {
      const uint32_t d = frac.Next();
      ++consumed;
      if (d != 0) {
        work[1] = static_cast<char>('0' + d);
        *exp10 = -consumed;
        return 1;
      }
    }
  }
}

bool IsFixed(Conv c) { return c == Conv::f || c == Conv::F; }

// Integral part digits (already at work + 1) followed by frac, in any
// decimal style.
template <typename Frac>
void FinishDecimal(char* work, size_t int_len, Frac& frac, const FormatState& st) {
  if (IsFixed(st.conv.conversion_char())) {
    FinishFixed(work, int_len, frac, st);
    return;
  }
  if (int_len == 1 && work[1] == '0' && !frac.IsZero()) {
    int exp10;
    const size_t head = FirstSignificant(frac, work, &exp10);
    FinishSignificant(work, head, exp10, frac, st);
    return;
  }
  FinishSignificant(work, int_len, static_cast<int>(int_len) - 1, frac, st);
}

inline void PutPair(uint32_t v, char* at) { base_internal::PutTwoDigits(v, at); }

// Writes the 9 digits of v < 10^9 ending at end; returns the start.
inline char* Put9Digits(uint32_t v, char* end) {
  const uint32_t high = v / 10000;  // five digits
  const uint32_t low = v % 10000;
  PutPair(low % 100, end - 2);
  PutPair(low / 100, end - 4);
  PutPair(high % 100, end - 6);
  PutPair(high / 100 % 100, end - 8);
  end[-9] = static_cast<char>('0' + high / 10000);
  return end - 9;
}

// Integers below 2^1024 and above 2^128 (the %f, %e and %g of large
// doubles) multiply the mantissa into a precomputed power of two in base
// 10^9: one pass over at most 35 limbs instead of a division sweep per
// 9 to 38 digits.
constexpr uint32_t kBillion = 1000000000u;
constexpr int kPow2Powers = 32;    // 2^(32j) for j < 32
constexpr int kPow2MaxLimbs = 35;  // 2^992 has 299 digits
constexpr int kPow2MaxExp = 32 * kPow2Powers - 1;

// Calls visit(j, limbs, n) with 2^(32j) in base 10^9 (least significant
// limb first), for every j.
template <typename Visit>
constexpr void ForEachPowerOfTwo(Visit&& visit) {
  uint32_t limbs[kPow2MaxLimbs] = {1};
  int n = 1;
  for (int j = 0; j < kPow2Powers; ++j) {
    visit(j, limbs, n);
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      const uint64_t x = (uint64_t{limbs[i]} << 32) + carry;
      limbs[i] = static_cast<uint32_t>(x % kBillion);
      carry = x / kBillion;
    }
    while (carry != 0) {
      limbs[n++] = static_cast<uint32_t>(carry % kBillion);
      carry /= kBillion;
    }
  }
}

constexpr int Pow2TableSize() {
  int total = 0;
  ForEachPowerOfTwo([&total](int, const uint32_t*, int n) { total += n; });
  return total;
}

struct Pow2Table {
  uint32_t limbs[Pow2TableSize()];
  uint16_t start[kPow2Powers + 1];  // entry j is limbs[start[j], start[j+1])
};

constexpr Pow2Table MakePow2Table() {
  Pow2Table t{};
  int at = 0;
  ForEachPowerOfTwo([&t, &at](int j, const uint32_t* limbs, int n) {
    t.start[j] = static_cast<uint16_t>(at);
    for (int i = 0; i < n; ++i) t.limbs[at++] = limbs[i];
  });
  t.start[kPow2Powers] = static_cast<uint16_t>(at);
  return t;
}

constexpr Pow2Table kPow2Table = MakePow2Table();

// Writes the decimal digits of mantissa * 2^exp, for exp <= kPow2MaxExp, at
// out; returns the end.
char* PowerOfTwoTimes(uint64_t mantissa, int exp, char* out) {
  const int r = exp % 32;
  // The multiplier mantissa * 2^r (up to 96 bits) in base 10^9, by long
  // division of its 32-bit chunks.
  uint64_t c2 = r == 0 ? 0 : mantissa >> (64 - r);
  uint64_t c1 = (mantissa << r) >> 32;
  uint64_t c0 = (mantissa << r) & 0xFFFFFFFFu;
  uint32_t m[4];
  int nm = 0;
  while ((c2 | c1 | c0) != 0) {
    uint64_t x = c2;
    c2 = x / kBillion;
    x = ((x % kBillion) << 32) | c1;
    c1 = x / kBillion;
    x = ((x % kBillion) << 32) | c0;
    c0 = x / kBillion;
    m[nm++] = static_cast<uint32_t>(x % kBillion);
  }
  const uint32_t* p = kPow2Table.limbs + kPow2Table.start[exp / 32];
  const int np = kPow2Table.start[exp / 32 + 1] - kPow2Table.start[exp / 32];
  // Each column adds at most four products below 10^18, and then a carry
  // below 2^35: no overflow.
  uint64_t columns[kPow2MaxLimbs + 4] = {};
  for (int j = 0; j < nm; ++j) {
    for (int i = 0; i < np; ++i) columns[i + j] += uint64_t{p[i]} * m[j];
  }
  uint32_t limbs[kPow2MaxLimbs + 6];
  int n = 0;
  uint64_t carry = 0;
  for (int k = 0; k < np + nm - 1; ++k) {
    const uint64_t sum = columns[k] + carry;
    limbs[n++] = static_cast<uint32_t>(sum % kBillion);
    carry = sum / kBillion;
  }
  while (carry != 0) {
    limbs[n++] = static_cast<uint32_t>(carry % kBillion);
    carry /= kBillion;
  }
  while (limbs[n - 1] == 0) --n;
  out = numbers_internal::FastIntToBuffer(limbs[n - 1], out);
  for (int i = n - 2; i >= 0; --i) {
    out += 9;
    Put9Digits(limbs[i], out);
  }
  return out;
}

ZELK_ATTRIBUTE_NOINLINE void MediumIntegerDecimal(uint64_t mantissa, int exp,
                                                  const FormatState& st) {
  // 1088 bits make at most 328 digits; the styles add at most 8 bytes.
  char work[344];
  char* end = PowerOfTwoTimes(mantissa, exp, work + 1);
  NoFraction none = MakeNoFraction();
  FinishDecimal(work, static_cast<size_t>(end - work - 1), none, st);
}

#if defined(ZELK_HAVE_INTRINSIC_INT128)

// The same for the 19 digits of v < 10^19.
inline char* Put19Digits(uint64_t v, char* end) {
  end = Put9Digits(static_cast<uint32_t>(v % 1000000000u), end);
  v /= 1000000000u;
  end = Put9Digits(static_cast<uint32_t>(v % 1000000000u), end);
  *--end = static_cast<char>('0' + v / 1000000000u);
  return end;
}

// (high * 2^64 + low) / 10^19 for high < 10^19, with the remainder, by the
// reciprocal method of Moeller and Granlund ("Improved division by invariant
// integers", 2011): 10^19 has its top bit set, so no normalising shift.
inline uint64_t DivideBy1e19(uint64_t high, uint64_t low, uint64_t* rem) {
  using U128 = unsigned __int128;
  constexpr uint64_t kD = 10000000000000000000u;
  constexpr uint64_t kInverse = static_cast<uint64_t>(~U128{0} / kD - (U128{1} << 64));
  const U128 q = U128{kInverse} * high + ((U128{high} << 64) | low);
  uint64_t q1 = static_cast<uint64_t>(q >> 64) + 1;
  const uint64_t q0 = static_cast<uint64_t>(q);
  uint64_t r = low - q1 * kD;
  // This correction goes either way about equally often: no branch.
  const uint64_t over = uint64_t{0} - static_cast<uint64_t>(r > q0);
  q1 += over;
  r += over & kD;
  if (ZELK_PREDICT_FALSE(r >= kD)) {
    ++q1;
    r -= kD;
  }
  *rem = r;
  return q1;
}
#endif

// Values M * 2^E with E >= 0 above 128 bits: the integer in chunks, turned
// into base 10^9 by repeated division.
template <int kChunks>
ZELK_ATTRIBUTE_NOINLINE void BigIntegerDecimal(uint64_t mantissa, int exp, const FormatState& st) {
  uint32_t words[kChunks];
  // 32 bits are fewer than 9.7 decimal digits; a last sweep may add 37
  // leading zeros; 16 more for the styles.
  char work[kChunks * 10 + 64];
  const int bits = 64 - int128_internal::CountLeadingZeros64(mantissa) + exp;
  int n = (bits + 31) / 32;
  std::memset(words, 0, sizeof(words));
  const int offset = exp / 32;
  const int shift = exp % 32;
  const uint64_t low = mantissa << shift;
  const uint64_t high = shift == 0 ? 0 : mantissa >> (64 - shift);
  words[offset] = static_cast<uint32_t>(low);
  if (offset + 1 < n) words[offset + 1] = static_cast<uint32_t>(low >> 32);
  if (offset + 2 < n) words[offset + 2] = static_cast<uint32_t>(high);

  char* const end = work + sizeof(work);
  char* p = end;
#if defined(ZELK_HAVE_INTRINSIC_INT128)
  // 64-bit limbs divided by 10^19 (which has its top bit set) through a
  // precomputed reciprocal, two divisions per sweep.
  uint64_t limbs[(kChunks + 1) / 2];
  int m = (n + 1) / 2;
  for (int i = 0; i < m; ++i) {
    limbs[i] = words[2 * i] | (2 * i + 1 < n ? uint64_t{words[2 * i + 1]} << 32 : 0);
  }
  while (m > 0) {
    uint64_t r1 = 0, r2 = 0;
    for (int i = m - 1; i >= 0; --i) {
      const uint64_t q1 = DivideBy1e19(r1, limbs[i], &r1);
      limbs[i] = DivideBy1e19(r2, q1, &r2);
    }
    while (m > 0 && limbs[m - 1] == 0) --m;
    p = Put19Digits(r1, p);
    p = Put19Digits(r2, p);
  }
#else
  constexpr uint64_t kBillion = 1000000000u;
  while (n > 0) {
    // Four divisions by 10^9 in one sweep: each takes the quotient words of
    // the one before as they appear, so the four remainder chains overlap.
    uint64_t r1 = 0, r2 = 0, r3 = 0, r4 = 0;
    for (int i = n - 1; i >= 0; --i) {
      const uint64_t c1 = (r1 << 32) | words[i];
      const uint64_t q1 = c1 / kBillion;
      r1 = c1 - q1 * kBillion;
      const uint64_t c2 = (r2 << 32) | q1;
      const uint64_t q2 = c2 / kBillion;
      r2 = c2 - q2 * kBillion;
      const uint64_t c3 = (r3 << 32) | q2;
      const uint64_t q3 = c3 / kBillion;
      r3 = c3 - q3 * kBillion;
      const uint64_t c4 = (r4 << 32) | q3;
      const uint64_t q4 = c4 / kBillion;
      r4 = c4 - q4 * kBillion;
      words[i] = static_cast<uint32_t>(q4);
    }
    while (n > 0 && words[n - 1] == 0) --n;
    p = PutZeroPaddedDigits(r1, 9, p);
    p = PutZeroPaddedDigits(r2, 9, p);
    p = PutZeroPaddedDigits(r3, 9, p);
    p = PutZeroPaddedDigits(r4, 9, p);
  }
#endif
  while (*p == '0') ++p;
  const size_t len = static_cast<size_t>(end - p);
  std::memmove(work + 1, p, len);
  NoFraction none = MakeNoFraction();
  FinishDecimal(work, len, none, st);
}

// Fractions of more than 124 bits (values below 2^-60): the integral part
// is 0.
template <int kChunks>
ZELK_ATTRIBUTE_NOINLINE void BigFractionDecimal(uint64_t mantissa, int n, const FormatState& st) {
  uint32_t words[kChunks];
  // A fraction of n bits has at most n digits.
  char work[kChunks * 32 + 32];
  BigFraction frac(words, (n + 31) / 32, mantissa, n);
  work[1] = '0';
  FinishDecimal(work, 1, frac, st);
}

template <template <int> class Fn, typename... Args>
bool WithChunks(int chunks, Args... args) {
  // A request for more than the largest step is refused instead of
  // producing nothing.
  if (chunks <= 0 || chunks > kChunkStep * kMaxChunkSteps) return false;
  switch ((chunks + kChunkStep - 1) / kChunkStep) {
    case 1:
      Fn<kChunkStep * 1>::Run(args...);
      break;
    case 2:
      Fn<kChunkStep * 2>::Run(args...);
      break;
    case 3:
      Fn<kChunkStep * 3>::Run(args...);
      break;
    case 4:
      Fn<kChunkStep * 4>::Run(args...);
      break;
    default:
      Fn<kChunkStep * 5>::Run(args...);
      break;
  }
  return true;
}

template <int kChunks>
struct RunBigInteger {
  static void Run(uint64_t m, int e, const FormatState* st) {
    BigIntegerDecimal<kChunks>(m, e, *st);
  }
};
template <int kChunks>
struct RunBigFraction {
  static void Run(uint64_t m, int n, const FormatState* st) {
    BigFractionDecimal<kChunks>(m, n, *st);
  }
};

// Every decimal style of M * 2^E.
bool DecimalStyle(uint64_t mantissa, int exp, const FormatState& st) {
  // Fast paths: the integral part in 128 bits, the fraction in 124.
  char work[200];
  if (mantissa == 0) {
    work[1] = '0';
    NoFraction none = MakeNoFraction();
    FinishDecimal(work, 1, none, st);
    return true;
  }
  const int bit_len = 64 - int128_internal::CountLeadingZeros64(mantissa);
  if (exp >= 0) {
    if (bit_len + exp > 128 && exp <= kPow2MaxExp) {
      MediumIntegerDecimal(mantissa, exp, st);
      return true;
    }
    if (bit_len + exp > 128) {
      return WithChunks<RunBigInteger>((bit_len + exp + 31) / 32, mantissa, exp, &st);
    }
    char* end = Uint128ToDecimal(uint128(mantissa) << exp, work + 1);
    NoFraction none = MakeNoFraction();
    FinishDecimal(work, static_cast<size_t>(end - work - 1), none, st);
    return true;
  }
  const int n = -exp;
  if (n > 124) {
    return WithChunks<RunBigFraction>((n + 31) / 32, mantissa, n, &st);
  }
  const uint64_t int_part = n >= 64 ? 0 : mantissa >> n;
  const uint64_t frac_bits = n >= 64 ? mantissa : mantissa & ((uint64_t{1} << n) - 1);
  char* end = numbers_internal::FastIntToBuffer(int_part, work + 1);
  const size_t int_len = static_cast<size_t>(end - work - 1);
  if (n <= 60) {
    SmallFraction frac(frac_bits, n);
    FinishDecimal(work, int_len, frac, st);
  } else {
    MediumFraction frac(frac_bits, n);
    FinishDecimal(work, int_len, frac, st);
  }
  return true;
}

// a, A.  min_exp is the exponent of the smallest normal value.
void HexStyle(uint64_t mantissa, int exp, int min_exp, const FormatState& st) {
  uint64_t lead = 0;
  uint64_t frac = 0;
  int e = 0;
  if (mantissa != 0) {
    const int shift = int128_internal::CountLeadingZeros64(mantissa);
    mantissa <<= shift;
    e = exp - shift + 63;
    if (e < min_exp) {
      const int down = min_exp - e;
      mantissa = down >= 64 ? 0 : mantissa >> down;
      e = min_exp;
    }
    lead = mantissa >> 63;
    frac = mantissa << 1;
  }
  const int precision = st.conv.precision();
  if (precision >= 0 && precision < 16) {
    const int kept_bits = 4 * precision;
    const uint64_t dropped = frac << kept_bits;
    uint64_t kept = kept_bits == 0 ? 0 : frac >> (64 - kept_bits);
    const bool odd = ((kept_bits == 0 ? lead : kept) & 1) != 0;
    const uint64_t half = uint64_t{1} << 63;
    if (dropped > half || (dropped == half && odd)) {
      ++kept;
      if (kept_bits == 0 || (kept >> kept_bits) != 0) {
        kept = 0;
        ++lead;
      }
    }
    frac = kept_bits == 0 ? 0 : kept << (64 - kept_bits);
  }
  const char* hex = st.upper ? base_internal::kHexDigitsUpper : base_internal::kHexDigitsLower;
  char body[24];
  size_t len = 0;
  body[len++] = hex[lead];
  size_t frac_digits = 0;
  size_t zeros = 0;
  if (precision < 0) {
    for (uint64_t f = frac; f != 0; f <<= 4) ++frac_digits;
  } else {
    frac_digits = precision < 16 ? static_cast<size_t>(precision) : 16;
    zeros = static_cast<size_t>(precision) - frac_digits;
  }
  if (frac_digits > 0 || zeros > 0 || st.conv.has_alt_flag()) body[len++] = '.';
  for (size_t i = 0; i < frac_digits; ++i) {
    body[len++] = hex[(frac >> (60 - 4 * i)) & 0xF];
  }
  char exponent[16];
  const size_t exponent_len = PutExponent(exponent, st.upper ? 'P' : 'p', e, 1);
  Emit(st, st.upper ? "0X" : "0x", std::string_view(body, len), zeros,
       std::string_view(exponent, exponent_len));
}

template <typename Float>
bool FloatToSink(Float v, const FormatConversionSpecImpl& conv, FormatSinkImpl* sink) {
  const Conv c = conv.conversion_char();
  if (!FormatConversionCharIsFloat(c) && c != Conv::v) return false;
  char sign = 0;
  if (std::signbit(v)) {
    sign = '-';
    v = -v;
  } else if (conv.has_show_pos_flag()) {
    sign = '+';
  } else if (conv.has_sign_col_flag()) {
    sign = ' ';
  }
  const bool upper = FormatConversionCharIsUpper(c);
  if (!std::isfinite(v)) {
    char text[4];
    size_t len = 0;
    if (sign != 0) text[len++] = sign;
    std::memcpy(text + len, std::isnan(v) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf"), 3);
    sink->PutPaddedString(std::string_view(text, len + 3), conv.width(), -1, conv.has_left_flag());
    return true;
  }
  const FormatState st{sign, upper,
                       conv.precision() < 0 ? size_t{6} : static_cast<size_t>(conv.precision()),
                       conv, sink};
  uint64_t mantissa;
  int exp;
  if constexpr (std::numeric_limits<Float>::digits == 53 && sizeof(Float) == sizeof(uint64_t)) {
    // IEEE double: read the fields.
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    const int biased = static_cast<int>(bits >> 52);  // the sign is clear
    mantissa = bits & ((uint64_t{1} << 52) - 1);
    if (biased == 0) {
      exp = -1074;
    } else {
      mantissa |= uint64_t{1} << 52;
      exp = biased - 1075;
    }
  } else {
    constexpr int kDigits = std::numeric_limits<Float>::digits;
    static_assert(kDigits <= 64, "the mantissa must fit 64 bits");
    int e = 0;
    const Float m = std::frexp(v, &e);
    mantissa = static_cast<uint64_t>(std::ldexp(m, kDigits));
    exp = e - kDigits;
  }
  if (mantissa == 0) exp = 0;
  if (c == Conv::a || c == Conv::A) {
    HexStyle(mantissa, exp, std::numeric_limits<Float>::min_exponent - 1, st);
    return true;
  }
  return DecimalStyle(mantissa, exp, st);
}

}  // namespace

bool ConvertFloatImpl(float v, const FormatConversionSpecImpl& conv, FormatSinkImpl* sink) {
  return FloatToSink(static_cast<double>(v), conv, sink);
}

bool ConvertFloatImpl(double v, const FormatConversionSpecImpl& conv, FormatSinkImpl* sink) {
  return FloatToSink(v, conv, sink);
}

bool ConvertFloatImpl(long double v, const FormatConversionSpecImpl& conv, FormatSinkImpl* sink) {
  return FloatToSink(v, conv, sink);
}

}  // namespace str_format_internal
ZELK_NAMESPACE_END
