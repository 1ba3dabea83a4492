// Duration: a signed span of time, exact to a quarter of a nanosecond over
// about +/-292 billion years, with a positive and a negative infinity.
//
//   zelk::Duration timeout = zelk::Milliseconds(250) + zelk::Seconds(2);
//   timeout *= 3;                                    // exact
//   int64_t ms = zelk::ToInt64Milliseconds(timeout); // 6750
//   zelk::Duration half = timeout / 2.0;             // scaled through doubles
//   zelk::Duration forever = zelk::InfiniteDuration();
//   std::string text = zelk::FormatDuration(timeout);   // "6.75s"
//   zelk::ParseDuration("1h30m", &timeout);
//
// Nothing overflows: every operation saturates to the infinity of the right
// sign, and conversions to narrower types clamp to their range.  Factories,
// comparisons and accessors are constant-evaluable.
//
// The value is `rep_hi` whole seconds (floor-rounded) plus `rep_lo` ticks of
// a quarter nanosecond, 0 <= rep_lo < 4e9.  An infinity has rep_lo all ones.
// The seconds are kept as two 32-bit halves so that a Duration is 12 bytes
// with 4-byte alignment.

#ifndef ZELK_TIME_DURATION_H_
#define ZELK_TIME_DURATION_H_

#include <sys/time.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <ratio>
#include <string>
#include <string_view>
#include <type_traits>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

class Duration;
class Time;

namespace time_internal {

inline constexpr int64_t kTicksPerNanosecond = 4;
inline constexpr int64_t kTicksPerSecond = 1000 * 1000 * 1000 * kTicksPerNanosecond;
inline constexpr uint32_t kInfiniteLo = ~uint32_t{0};

constexpr Duration MakeDuration(int64_t hi, uint32_t lo);
constexpr Duration MakeDuration(int64_t hi, int64_t lo);
constexpr Duration MakeNormalizedDuration(int64_t sec, int64_t ticks);
constexpr int64_t GetRepHi(Duration d);
constexpr uint32_t GetRepLo(Duration d);
constexpr bool IsInfiniteDuration(Duration d);
constexpr Duration OppositeInfinity(Duration d);

// Out-of-line cores (duration.cc).  IDivSlow is the slow path of integer
// division: with `satq` the quotient saturates to the int64 range, without
// it the remainder stays exact even when the quotient does not fit.
int64_t IDivSlow(bool satq, Duration num, Duration den, Duration* rem);
Duration ScaleInt(Duration d, uint64_t r_magnitude, bool r_negative, bool multiply);
Duration ScaleDouble(Duration d, double r, bool multiply);
// count units: the integral part of the count exactly, the fraction through
// double scaling.
Duration FromDoubleCount(double count, Duration unit);

// The int64 with the two's-complement bits v, without an implementation-
// defined conversion, so that it stays constant-evaluable.
constexpr int64_t BitsToInt64(uint64_t v) {
  return v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
             ? static_cast<int64_t>(v)
             : -static_cast<int64_t>(~v) - 1;
}

template <typename T>
using EnableIfIntegral =
    std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value, int>;
template <typename T>
using EnableIfFloat = std::enable_if_t<std::is_floating_point<T>::value, int>;
template <typename T>
using EnableIfArithmetic =
    std::enable_if_t<std::is_arithmetic<T>::value && !std::is_same<T, bool>::value, int>;

}  // namespace time_internal

class Duration {
 public:
  constexpr Duration() : rep_hi_(0), rep_lo_(0) {}
  constexpr Duration(const Duration&) = default;
  constexpr Duration& operator=(const Duration&) = default;

  constexpr Duration& operator+=(Duration rhs);
  constexpr Duration& operator-=(Duration rhs);
  Duration& operator%=(Duration rhs);

  inline Duration& operator*=(int64_t r);
  inline Duration& operator/=(int64_t r);
  Duration& operator*=(double r) { return *this = time_internal::ScaleDouble(*this, r, true); }
  Duration& operator/=(double r) { return *this = time_internal::ScaleDouble(*this, r, false); }

  // Every other arithmetic type: unsigned counts keep their full magnitude.
  template <typename T, time_internal::EnableIfIntegral<T> = 0>
  Duration& operator*=(T r) {
    if constexpr (std::is_signed<T>::value) {
      return *this *= static_cast<int64_t>(r);
    } else {
      return *this = time_internal::ScaleInt(*this, static_cast<uint64_t>(r), false, true);
    }
  }
  template <typename T, time_internal::EnableIfIntegral<T> = 0>
  Duration& operator/=(T r) {
    if constexpr (std::is_signed<T>::value) {
      return *this /= static_cast<int64_t>(r);
    } else {
      return *this = time_internal::ScaleInt(*this, static_cast<uint64_t>(r), false, false);
    }
  }
  template <typename T, time_internal::EnableIfFloat<T> = 0>
  Duration& operator*=(T r) {
    return *this *= static_cast<double>(r);
  }
  template <typename T, time_internal::EnableIfFloat<T> = 0>
  Duration& operator/=(T r) {
    return *this /= static_cast<double>(r);
  }

 private:
  friend constexpr Duration time_internal::MakeDuration(int64_t hi, uint32_t lo);
  friend constexpr int64_t time_internal::GetRepHi(Duration d);
  friend constexpr uint32_t time_internal::GetRepLo(Duration d);

  static constexpr uint64_t Magnitude(int64_t r) {
    return r < 0 ? uint64_t{0} - static_cast<uint64_t>(r) : static_cast<uint64_t>(r);
  }

  // A signed 64-bit value in two 32-bit halves, in the machine's byte order,
  // so that at run time the halves are read and written as one 64-bit word
  // (assembling them piecewise would stall store-to-load forwarding).
  class HiRep {
   public:
    constexpr explicit HiRep(int64_t v) : lo_(0), hi_(0) { *this = v; }
    constexpr HiRep& operator=(int64_t v) {
      if (__builtin_is_constant_evaluated()) {
        lo_ = static_cast<uint32_t>(static_cast<uint64_t>(v));
        hi_ = static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32);
      } else {
        __builtin_memcpy(this, &v, sizeof(v));
      }
      return *this;
    }
    constexpr int64_t Get() const {
      if (__builtin_is_constant_evaluated()) {
        return time_internal::BitsToInt64((static_cast<uint64_t>(hi_) << 32) | lo_);
      }
      int64_t v = 0;
      __builtin_memcpy(&v, this, sizeof(v));
      return v;
    }

   private:
#if ZELK_IS_BIG_ENDIAN
    uint32_t hi_;
    uint32_t lo_;
#else
    uint32_t lo_;
    uint32_t hi_;
#endif
  };
  static_assert(sizeof(HiRep) == sizeof(int64_t), "two halves, no padding");

  constexpr Duration(int64_t hi, uint32_t lo) : rep_hi_(hi), rep_lo_(lo) {}

  HiRep rep_hi_;
  uint32_t rep_lo_;
};

static_assert(sizeof(Duration) == 12, "Duration is three 32-bit words");
static_assert(alignof(Duration) == 4, "Duration is 4-byte aligned");

namespace time_internal {

constexpr Duration MakeDuration(int64_t hi, uint32_t lo) { return Duration(hi, lo); }
constexpr Duration MakeDuration(int64_t hi, int64_t lo) {
  return MakeDuration(hi, static_cast<uint32_t>(lo));
}
constexpr int64_t GetRepHi(Duration d) { return d.rep_hi_.Get(); }
constexpr uint32_t GetRepLo(Duration d) { return d.rep_lo_; }
constexpr bool IsInfiniteDuration(Duration d) { return GetRepLo(d) == kInfiniteLo; }
constexpr Duration OppositeInfinity(Duration d) {
  return GetRepHi(d) < 0 ? MakeDuration(std::numeric_limits<int64_t>::max(), kInfiniteLo)
                         : MakeDuration(std::numeric_limits<int64_t>::min(), kInfiniteLo);
}

// sec seconds plus any number of ticks, for arguments where
// sec + floor(ticks / kTicksPerSecond) does not overflow.
constexpr Duration MakeNormalizedDuration(int64_t sec, int64_t ticks) {
  return ticks < 0 ? MakeDuration(sec - 1 + (ticks + 1) / kTicksPerSecond,
                                  kTicksPerSecond - 1 + (ticks + 1) % kTicksPerSecond)
                   : MakeDuration(sec + ticks / kTicksPerSecond, ticks % kTicksPerSecond);
}

}  // namespace time_internal

constexpr Duration ZeroDuration() { return Duration(); }
constexpr Duration InfiniteDuration() {
  return time_internal::MakeDuration(std::numeric_limits<int64_t>::max(),
                                     time_internal::kInfiniteLo);
}

// ---------------------------------------------------------------------------
// Comparisons.

constexpr bool operator==(Duration lhs, Duration rhs) {
  return time_internal::GetRepHi(lhs) == time_internal::GetRepHi(rhs) &&
         time_internal::GetRepLo(lhs) == time_internal::GetRepLo(rhs);
}
constexpr bool operator<(Duration lhs, Duration rhs) {
  // With equal seconds of INT64_MIN the negative infinity (rep_lo all ones)
  // must come first: adding one wraps its rep_lo to 0.
  return time_internal::GetRepHi(lhs) != time_internal::GetRepHi(rhs)
             ? time_internal::GetRepHi(lhs) < time_internal::GetRepHi(rhs)
         : time_internal::GetRepHi(lhs) == std::numeric_limits<int64_t>::min()
             ? static_cast<uint32_t>(time_internal::GetRepLo(lhs) + 1) <
                   static_cast<uint32_t>(time_internal::GetRepLo(rhs) + 1)
             : time_internal::GetRepLo(lhs) < time_internal::GetRepLo(rhs);
}
constexpr bool operator!=(Duration lhs, Duration rhs) { return !(lhs == rhs); }
constexpr bool operator>(Duration lhs, Duration rhs) { return rhs < lhs; }
constexpr bool operator<=(Duration lhs, Duration rhs) { return !(rhs < lhs); }
constexpr bool operator>=(Duration lhs, Duration rhs) { return !(lhs < rhs); }

// ---------------------------------------------------------------------------
// Sum, difference and negation.

constexpr Duration operator-(Duration d) {
  using time_internal::GetRepHi;
  using time_internal::GetRepLo;
  using time_internal::MakeDuration;
  if (time_internal::IsInfiniteDuration(d)) return time_internal::OppositeInfinity(d);
  if (GetRepLo(d) != 0) {
    return MakeDuration(~GetRepHi(d),
                        static_cast<uint32_t>(time_internal::kTicksPerSecond) - GetRepLo(d));
  }
  if (GetRepHi(d) == std::numeric_limits<int64_t>::min()) return InfiniteDuration();
  return MakeDuration(-GetRepHi(d), uint32_t{0});
}

constexpr Duration& Duration::operator+=(Duration rhs) {
  if (time_internal::IsInfiniteDuration(*this)) return *this;
  if (time_internal::IsInfiniteDuration(rhs)) return *this = rhs;
  const int64_t orig_hi = rep_hi_.Get();
  const int64_t rhs_hi = rhs.rep_hi_.Get();
  // The carry is computed rather than branched on: it depends on the data.
  const uint64_t lo_sum = uint64_t{rep_lo_} + rhs.rep_lo_;
  const int64_t carry = lo_sum >= static_cast<uint64_t>(time_internal::kTicksPerSecond);
  const uint32_t lo =
      static_cast<uint32_t>(lo_sum - static_cast<uint64_t>(carry) *
                                         static_cast<uint64_t>(time_internal::kTicksPerSecond));
  // Wrapping sum; it moved against the sign of rhs exactly when it wrapped.
  const int64_t new_hi =
      time_internal::BitsToInt64(static_cast<uint64_t>(orig_hi) + static_cast<uint64_t>(rhs_hi) +
                                 static_cast<uint64_t>(carry));
  const bool overflow = ((rhs_hi < 0) & (new_hi > orig_hi)) | ((rhs_hi >= 0) & (new_hi < orig_hi));
  if (overflow) return *this = rhs_hi < 0 ? -InfiniteDuration() : InfiniteDuration();
  rep_hi_ = new_hi;
  rep_lo_ = lo;
  return *this;
}

constexpr Duration& Duration::operator-=(Duration rhs) {
  if (time_internal::IsInfiniteDuration(*this)) return *this;
  if (time_internal::IsInfiniteDuration(rhs)) {
    return *this = rhs.rep_hi_.Get() >= 0 ? -InfiniteDuration() : InfiniteDuration();
  }
  const int64_t orig_hi = rep_hi_.Get();
  const int64_t rhs_hi = rhs.rep_hi_.Get();
  const uint32_t borrow = rep_lo_ < rhs.rep_lo_;
  const uint32_t lo =
      rep_lo_ - rhs.rep_lo_ + borrow * static_cast<uint32_t>(time_internal::kTicksPerSecond);
  const int64_t new_hi = time_internal::BitsToInt64(static_cast<uint64_t>(orig_hi) -
                                                    static_cast<uint64_t>(rhs_hi) - borrow);
  const bool overflow = ((rhs_hi < 0) & (new_hi < orig_hi)) | ((rhs_hi >= 0) & (new_hi > orig_hi));
  if (overflow) return *this = rhs_hi < 0 ? InfiniteDuration() : -InfiniteDuration();
  rep_hi_ = new_hi;
  rep_lo_ = lo;
  return *this;
}

namespace time_internal {

// The tick count of a finite duration within about +/-68 years, where it
// fits in an int64 (2^31 s * 4e9 < 2^63).
inline bool SmallTickCount(Duration d, int64_t* ticks) {
  const int64_t hi = GetRepHi(d);
  if (IsInfiniteDuration(d) || hi < -(int64_t{1} << 31) || hi >= (int64_t{1} << 31)) return false;
  *ticks = hi * kTicksPerSecond + GetRepLo(d);
  return true;
}

inline Duration FromTickCount(int64_t ticks) {
  int64_t hi = ticks / kTicksPerSecond;
  int64_t lo = ticks % kTicksPerSecond;
  if (lo < 0) {
    --hi;
    lo += kTicksPerSecond;
  }
  return MakeDuration(hi, lo);
}

}  // namespace time_internal

// Durations of up to decades scale in 64-bit tick counts; the rest (and
// every overflow) goes to the 128-bit path.
inline Duration& Duration::operator*=(int64_t r) {
  int64_t ticks = 0;
  int64_t product = 0;
  if (time_internal::SmallTickCount(*this, &ticks) && !__builtin_mul_overflow(ticks, r, &product)) {
    return *this = time_internal::FromTickCount(product);
  }
  return *this = time_internal::ScaleInt(*this, Magnitude(r), r < 0, true);
}

inline Duration& Duration::operator/=(int64_t r) {
  int64_t ticks = 0;
  if (r != 0 && time_internal::SmallTickCount(*this, &ticks)) {
    return *this = time_internal::FromTickCount(ticks / r);  // truncates toward zero
  }
  return *this = time_internal::ScaleInt(*this, Magnitude(r), r < 0, false);
}

constexpr Duration operator+(Duration lhs, Duration rhs) { return lhs += rhs; }
constexpr Duration operator-(Duration lhs, Duration rhs) { return lhs -= rhs; }

constexpr Duration AbsDuration(Duration d) { return d < ZeroDuration() ? -d : d; }

// ---------------------------------------------------------------------------
// Scaling.  Integers scale exactly (the result truncates toward zero in
// ticks); floating-point factors scale through doubles.  Division by zero
// gives an infinity.
//
// Double scaling is more precise than the plain formula (the whole seconds
// and the ticks of the signed representation each scaled as doubles): the
// magnitude is scaled and the sign applied after, so a negative duration
// with a fraction loses nothing to its borrowed second, and the
// floating-point unit factories (`Seconds(1.5)`, `Milliseconds(x)`) take
// the integral part of the count exactly and scale only its fraction.
// Results can therefore differ from other implementations of the plain
// formula by sub-microsecond amounts, closer to the exact value.

template <typename T, time_internal::EnableIfArithmetic<T> = 0>
Duration operator*(Duration lhs, T rhs) {
  return lhs *= rhs;
}
template <typename T, time_internal::EnableIfArithmetic<T> = 0>
Duration operator*(T lhs, Duration rhs) {
  return rhs *= lhs;
}
template <typename T, time_internal::EnableIfArithmetic<T> = 0>
Duration operator/(Duration lhs, T rhs) {
  return lhs /= rhs;
}

// ---------------------------------------------------------------------------
// Division of durations.

namespace time_internal {

// The division fast paths: 1 ns, 100 ns, 1 us and 1 ms divisors, and
// positive whole seconds.  Returns false (and touches nothing) otherwise.
inline bool IDivFastPath(Duration num, Duration den, int64_t* q, Duration* rem) {
  if (IsInfiniteDuration(num) || IsInfiniteDuration(den)) return false;
  const int64_t num_hi = GetRepHi(num);
  const uint32_t num_lo = GetRepLo(num);
  const int64_t den_hi = GetRepHi(den);
  const uint32_t den_lo = GetRepLo(den);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  if (den_hi == 0) {
    int64_t per_second;
    switch (den_lo) {
      case kTicksPerNanosecond:
        per_second = 1000 * 1000 * 1000;
        break;
      case 100 * kTicksPerNanosecond:
        per_second = 10 * 1000 * 1000;
        break;
      case 1000 * kTicksPerNanosecond:
        per_second = 1000 * 1000;
        break;
      case 1000 * 1000 * kTicksPerNanosecond:
        per_second = 1000;
        break;
      default:
        return false;
    }
    const int64_t limit = (kMax - kTicksPerSecond) / per_second;
    if (num_hi >= 0) {
      if (num_hi >= limit) return false;
      *q = num_hi * per_second + num_lo / den_lo;
      *rem = MakeDuration(0, num_lo % den_lo);
      return true;
    }
    // A negative numerator divides its magnitude: the quotient truncates
    // toward zero and the remainder takes the numerator's sign.
    if (num_hi <= -limit) return false;
    const Duration magnitude = -num;
    const int64_t mag_hi = GetRepHi(magnitude);
    const uint32_t mag_lo = GetRepLo(magnitude);
    *q = -(mag_hi * per_second + mag_lo / den_lo);
    *rem = -MakeDuration(0, mag_lo % den_lo);
    return true;
  }
  if (den_hi > 0 && den_lo == 0) {
    if (num_hi >= 0) {
      if (den_hi == 1) {
        *q = num_hi;
        *rem = MakeDuration(0, num_lo);
      } else {
        *q = num_hi / den_hi;
        *rem = MakeDuration(num_hi % den_hi, num_lo);
      }
      return true;
    }
    // Negative: truncate toward zero, the remainder keeps the sign of num.
    int64_t hi = num_lo != 0 ? num_hi + 1 : num_hi;
    int64_t quotient = hi / den_hi;
    int64_t seconds = hi % den_hi;
    if (seconds > 0) {
      seconds -= den_hi;
      ++quotient;
    }
    if (num_lo != 0) --seconds;
    *q = quotient;
    *rem = MakeDuration(seconds, num_lo);
    return true;
  }
  return false;
}

}  // namespace time_internal

// The quotient truncated toward zero and saturated to the int64 range; the
// remainder num - quotient * den (with the sign of num) goes to *rem.
inline int64_t IDivDuration(Duration num, Duration den, Duration* rem) {
  int64_t q = 0;
  if (time_internal::IDivFastPath(num, den, &q, rem)) return q;
  int64_t a = 0;
  int64_t b = 0;
  if (time_internal::SmallTickCount(num, &a) && time_internal::SmallTickCount(den, &b) && b != 0) {
    *rem = time_internal::FromTickCount(a % b);
    return a / b;
  }
  return time_internal::IDivSlow(true, num, den, rem);
}

// The quotient as a double; x / 0 and infinite numerators give an infinity,
// an infinite denominator gives 0.
double FDivDuration(Duration num, Duration den);

inline int64_t operator/(Duration lhs, Duration rhs) {
  Duration ignored;
  return IDivDuration(lhs, rhs, &ignored);
}

inline Duration& Duration::operator%=(Duration rhs) {
  int64_t a = 0;
  int64_t b = 0;
  if (time_internal::SmallTickCount(*this, &a) && time_internal::SmallTickCount(rhs, &b) &&
      b != 0) {
    return *this = time_internal::FromTickCount(a % b);
  }
  int64_t ignored_quotient = 0;
  Duration rem;
  if (!time_internal::IDivFastPath(*this, rhs, &ignored_quotient, &rem)) {
    time_internal::IDivSlow(false, *this, rhs, &rem);
  }
  return *this = rem;
}
inline Duration operator%(Duration lhs, Duration rhs) { return lhs %= rhs; }

// Rounding to a multiple of unit: toward zero, toward -inf and toward +inf.
Duration Trunc(Duration d, Duration unit);
Duration Floor(Duration d, Duration unit);
Duration Ceil(Duration d, Duration unit);

// ---------------------------------------------------------------------------
// Factories.  Integer counts of any type are exact, and saturate to the
// infinity of their sign beyond the range.  Floating-point counts are exact in their integral part and round
// the fraction to the nearest tick; NaN gives -InfiniteDuration().

namespace time_internal {

// Saturates an integer of any type to int64; *overflow reports a value
// above INT64_MAX (only unsigned sources can have one).
template <typename T>
constexpr int64_t ToInt64Count(T n, bool* overflow) {
  if constexpr (std::is_signed<T>::value) {
    static_assert(sizeof(T) <= sizeof(int64_t), "wider integers are not supported");
    *overflow = false;
    return static_cast<int64_t>(n);
  } else {
    static_assert(sizeof(T) <= sizeof(uint64_t), "wider integers are not supported");
    *overflow =
        static_cast<uint64_t>(n) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return *overflow ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(n);
  }
}

// n counts of 1 / per_second seconds (per_second divides 1e9).  Every count
// of every integer type is in range: unsigned counts above INT64_MAX divide
// as unsigned.
template <typename T>
constexpr Duration FromSubsecondCount(T n, int64_t per_second) {
  const int64_t ticks_per_unit = kTicksPerSecond / per_second;
  if constexpr (std::is_unsigned<T>::value) {
    static_assert(sizeof(T) <= sizeof(uint64_t), "wider integers are not supported");
    const uint64_t u = n;
    const uint64_t divisor = static_cast<uint64_t>(per_second);
    return MakeDuration(static_cast<int64_t>(u / divisor),
                        static_cast<int64_t>(u % divisor) * ticks_per_unit);
  } else {
    static_assert(sizeof(T) <= sizeof(int64_t), "wider integers are not supported");
    int64_t sec = n / per_second;
    int64_t rem = n % per_second;
    if (rem < 0) {
      --sec;
      rem += per_second;
    }
    return MakeDuration(sec, rem * ticks_per_unit);
  }
}

// n counts of seconds_per_unit seconds.
constexpr Duration FromSecondsCount(int64_t n, int64_t seconds_per_unit) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  if (n > kMax / seconds_per_unit) return InfiniteDuration();
  if (n < std::numeric_limits<int64_t>::min() / seconds_per_unit) return -InfiniteDuration();
  return MakeDuration(n * seconds_per_unit, uint32_t{0});
}

}  // namespace time_internal

template <typename T, time_internal::EnableIfIntegral<T> = 0>
constexpr Duration Nanoseconds(T n) {
  return time_internal::FromSubsecondCount(n, 1000 * 1000 * 1000);
}
template <typename T, time_internal::EnableIfIntegral<T> = 0>
constexpr Duration Microseconds(T n) {
  return time_internal::FromSubsecondCount(n, 1000 * 1000);
}
template <typename T, time_internal::EnableIfIntegral<T> = 0>
constexpr Duration Milliseconds(T n) {
  return time_internal::FromSubsecondCount(n, 1000);
}
template <typename T, time_internal::EnableIfIntegral<T> = 0>
constexpr Duration Seconds(T n) {
  bool overflow = false;
  const int64_t v = time_internal::ToInt64Count(n, &overflow);
  return overflow ? InfiniteDuration() : time_internal::MakeDuration(v, uint32_t{0});
}
template <typename T, time_internal::EnableIfIntegral<T> = 0>
constexpr Duration Minutes(T n) {
  bool overflow = false;
  const int64_t v = time_internal::ToInt64Count(n, &overflow);
  return overflow ? InfiniteDuration() : time_internal::FromSecondsCount(v, 60);
}
template <typename T, time_internal::EnableIfIntegral<T> = 0>
constexpr Duration Hours(T n) {
  bool overflow = false;
  const int64_t v = time_internal::ToInt64Count(n, &overflow);
  return overflow ? InfiniteDuration() : time_internal::FromSecondsCount(v, 3600);
}

template <typename T, time_internal::EnableIfFloat<T> = 0>
Duration Nanoseconds(T n) {
  return time_internal::FromDoubleCount(static_cast<double>(n), Nanoseconds(1));
}
template <typename T, time_internal::EnableIfFloat<T> = 0>
Duration Microseconds(T n) {
  return time_internal::FromDoubleCount(static_cast<double>(n), Microseconds(1));
}
template <typename T, time_internal::EnableIfFloat<T> = 0>
Duration Milliseconds(T n) {
  return time_internal::FromDoubleCount(static_cast<double>(n), Milliseconds(1));
}
template <typename T, time_internal::EnableIfFloat<T> = 0>
Duration Seconds(T n) {
  return time_internal::FromDoubleCount(static_cast<double>(n), Seconds(1));
}
template <typename T, time_internal::EnableIfFloat<T> = 0>
Duration Minutes(T n) {
  return time_internal::FromDoubleCount(static_cast<double>(n), Minutes(1));
}
template <typename T, time_internal::EnableIfFloat<T> = 0>
Duration Hours(T n) {
  return time_internal::FromDoubleCount(static_cast<double>(n), Hours(1));
}

// ---------------------------------------------------------------------------
// Conversions to counts.  The integer forms truncate toward zero and clamp
// to the int64 range (the infinities give INT64_MIN / INT64_MAX).

namespace time_internal {

inline int64_t ToInt64Subseconds(Duration d, int64_t per_second, int64_t fast_limit,
                                 Duration unit) {
  const int64_t hi = GetRepHi(d);
  const int64_t ticks_per_unit = kTicksPerSecond / per_second;
  if (hi >= 0 && hi < fast_limit) {
    return hi * per_second + GetRepLo(d) / ticks_per_unit;
  }
  // Negative and finite (an infinity has rep_hi INT64_MIN): truncating
  // toward zero rounds the sub-second ticks up.
  if (hi < 0 && hi > -fast_limit) {
    return hi * per_second + (GetRepLo(d) + ticks_per_unit - 1) / ticks_per_unit;
  }
  Duration ignored;
  return IDivDuration(d, unit, &ignored);
}

}  // namespace time_internal

inline int64_t ToInt64Nanoseconds(Duration d) {
  return time_internal::ToInt64Subseconds(d, 1000 * 1000 * 1000, int64_t{1} << 33, Nanoseconds(1));
}
inline int64_t ToInt64Microseconds(Duration d) {
  return time_internal::ToInt64Subseconds(d, 1000 * 1000, int64_t{1} << 43, Microseconds(1));
}
inline int64_t ToInt64Milliseconds(Duration d) {
  return time_internal::ToInt64Subseconds(d, 1000, int64_t{1} << 53, Milliseconds(1));
}
constexpr int64_t ToInt64Seconds(Duration d) {
  const int64_t hi = time_internal::GetRepHi(d);
  if (time_internal::IsInfiniteDuration(d)) return hi;  // INT64_MAX or INT64_MIN
  return hi < 0 && time_internal::GetRepLo(d) != 0 ? hi + 1 : hi;
}
constexpr int64_t ToInt64Minutes(Duration d) {
  return time_internal::IsInfiniteDuration(d) ? time_internal::GetRepHi(d) : ToInt64Seconds(d) / 60;
}
constexpr int64_t ToInt64Hours(Duration d) {
  return time_internal::IsInfiniteDuration(d) ? time_internal::GetRepHi(d)
                                              : ToInt64Seconds(d) / 3600;
}

double ToDoubleNanoseconds(Duration d);
double ToDoubleMicroseconds(Duration d);
double ToDoubleMilliseconds(Duration d);
double ToDoubleSeconds(Duration d);
double ToDoubleMinutes(Duration d);
double ToDoubleHours(Duration d);

// ---------------------------------------------------------------------------
// timespec and timeval.  Out-of-range values clamp to the limits of tv_sec
// (with the largest sub-second part at the top).

Duration DurationFromTimespec(timespec ts);
Duration DurationFromTimeval(timeval tv);
timespec ToTimespec(Duration d);
timeval ToTimeval(Duration d);

// ---------------------------------------------------------------------------
// std::chrono.

namespace time_internal {

// The number of ticks in one Period, when that is a whole number (0 when it
// is not, or is too large to be a finite Duration's tick count).
template <typename Period>
constexpr int64_t TicksPerPeriod() {
  constexpr intmax_t kNum = Period::num;
  constexpr intmax_t kDen = Period::den;
  if (kNum > std::numeric_limits<int64_t>::max() / kTicksPerSecond) return 0;
  return (kNum * kTicksPerSecond) % kDen == 0 ? kNum * kTicksPerSecond / kDen : 0;
}

template <typename Period>
constexpr Duration PeriodDuration() {
  constexpr int64_t kTicks = TicksPerPeriod<Period>();
  static_assert(kTicks != 0, "not a whole number of ticks");
  return MakeNormalizedDuration(0, kTicks);
}

// Clamps an int64 count to the range of Rep.
template <typename Rep>
constexpr Rep ClampCount(int64_t v) {
  constexpr Rep kMax = std::numeric_limits<Rep>::max();
  constexpr Rep kMin = std::numeric_limits<Rep>::min();
  if constexpr (std::is_signed<Rep>::value) {
    if constexpr (sizeof(Rep) < sizeof(int64_t)) {
      if (v > static_cast<int64_t>(kMax)) return kMax;
      if (v < static_cast<int64_t>(kMin)) return kMin;
    }
    return static_cast<Rep>(v);
  } else {
    if (v < 0) return 0;
    if (static_cast<uint64_t>(v) > static_cast<uint64_t>(kMax)) return kMax;
    return static_cast<Rep>(v);
  }
}

// d as a chrono duration T: truncated toward zero, clamped to T's range;
// the infinities give T::max() / T::min().
template <typename T>
T ToChronoDuration(Duration d) {
  using Rep = typename T::rep;
  using Period = typename T::period;
  if (IsInfiniteDuration(d)) return GetRepHi(d) < 0 ? T::min() : T::max();
  if constexpr (std::is_floating_point<Rep>::value) {
    if constexpr (TicksPerPeriod<Period>() != 0) {
      return T(static_cast<Rep>(FDivDuration(d, PeriodDuration<Period>())));
    } else {
      return T(static_cast<Rep>(FDivDuration(d, Seconds(1)) * static_cast<double>(Period::den) /
                                static_cast<double>(Period::num)));
    }
  } else {
    int64_t count;
    if constexpr (std::is_same<Period, std::nano>::value) {
      count = ToInt64Nanoseconds(d);
    } else if constexpr (std::is_same<Period, std::micro>::value) {
      count = ToInt64Microseconds(d);
    } else if constexpr (std::is_same<Period, std::milli>::value) {
      count = ToInt64Milliseconds(d);
    } else if constexpr (TicksPerPeriod<Period>() != 0) {
      Duration ignored;
      count = IDivDuration(d, PeriodDuration<Period>(), &ignored);
    } else {
      // Periods finer than a tick, or not a whole number of ticks: the
      // whole multiples of num seconds, then what remains (under num
      // seconds) scaled by den, exactly while num * den seconds fit.
      constexpr int64_t kNum = Period::num;
      constexpr int64_t kDen = Period::den;
      Duration rest;
      const int64_t whole = IDivDuration(d, Seconds(kNum), &rest);
      const int64_t part = IDivDuration(rest * kDen, Seconds(kNum), &rest);
      if (__builtin_mul_overflow(whole, kDen, &count) ||
          __builtin_add_overflow(count, part, &count)) {
        count = d < ZeroDuration() ? std::numeric_limits<int64_t>::min()
                                   : std::numeric_limits<int64_t>::max();
      }
    }
    return T(ClampCount<Rep>(count));
  }
}

}  // namespace time_internal

template <typename Rep, typename Period>
Duration FromChrono(const std::chrono::duration<Rep, Period>& d) {
  const Rep count = d.count();
  if constexpr (std::is_floating_point<Rep>::value) {
    // Like the floating-point factories: the integral count is exact.
    if constexpr (time_internal::TicksPerPeriod<Period>() != 0) {
      return time_internal::FromDoubleCount(static_cast<double>(count),
                                            time_internal::PeriodDuration<Period>());
    } else {
      return Seconds(static_cast<double>(count) * static_cast<double>(Period::num) /
                     static_cast<double>(Period::den));
    }
  } else if constexpr (std::is_same<Period, std::nano>::value) {
    return Nanoseconds(count);
  } else if constexpr (std::is_same<Period, std::micro>::value) {
    return Microseconds(count);
  } else if constexpr (std::is_same<Period, std::milli>::value) {
    return Milliseconds(count);
  } else if constexpr (std::is_same<Period, std::ratio<1>>::value) {
    return Seconds(count);
  } else if constexpr (std::is_same<Period, std::ratio<60>>::value) {
    return Minutes(count);
  } else if constexpr (std::is_same<Period, std::ratio<3600>>::value) {
    return Hours(count);
  } else if constexpr (time_internal::TicksPerPeriod<Period>() != 0) {
    return time_internal::PeriodDuration<Period>() * count;
  } else {
    // count * num / den seconds, exact in ticks and truncated toward zero.
    // Whole multiples of den go first, so that count * num seconds cannot
    // saturate while the result is still in range.
    using Wide = std::conditional_t<std::is_signed<Rep>::value, int64_t, uint64_t>;
    constexpr uint64_t kNum = static_cast<uint64_t>(Period::num);
    constexpr Wide kDen = static_cast<Wide>(Period::den);
    const Wide wide = static_cast<Wide>(count);
    return Seconds(wide / kDen) * kNum + Seconds(wide % kDen) * kNum / static_cast<uint64_t>(kDen);
  }
}

inline std::chrono::nanoseconds ToChronoNanoseconds(Duration d) {
  return time_internal::ToChronoDuration<std::chrono::nanoseconds>(d);
}
inline std::chrono::microseconds ToChronoMicroseconds(Duration d) {
  return time_internal::ToChronoDuration<std::chrono::microseconds>(d);
}
inline std::chrono::milliseconds ToChronoMilliseconds(Duration d) {
  return time_internal::ToChronoDuration<std::chrono::milliseconds>(d);
}
inline std::chrono::seconds ToChronoSeconds(Duration d) {
  return time_internal::ToChronoDuration<std::chrono::seconds>(d);
}
inline std::chrono::minutes ToChronoMinutes(Duration d) {
  return time_internal::ToChronoDuration<std::chrono::minutes>(d);
}
inline std::chrono::hours ToChronoHours(Duration d) {
  return time_internal::ToChronoDuration<std::chrono::hours>(d);
}

// ---------------------------------------------------------------------------
// Text.  FormatDuration writes the shortest form of hours, minutes and
// seconds ("1h30m", "2.5s", "750ms", "0.25ns", "-inf", "0");
// ParseDuration reads a sequence of <number><unit> terms with an optional
// sign ("-1h30m", "1.5s", "250ms", "inf"), the units being h, m, s, ms, us
// and ns.  On failure ParseDuration returns false and leaves *d alone.

std::string FormatDuration(Duration d);
bool ParseDuration(std::string_view text, Duration* d);

std::ostream& operator<<(std::ostream& os, Duration d);

// Lets a Duration be an argument of StrCat, StrAppend, Substitute, StrJoin
// and the formatter's %v, in the FormatDuration form.
template <typename Sink>
void ZelkStringify(Sink& sink, Duration d) {
  sink.Append(FormatDuration(d));
}

// The flag library's parse and unparse hooks (found by argument-dependent
// lookup).  *error is never written.
bool ZelkParseFlag(std::string_view text, Duration* dst, std::string* error);
std::string ZelkUnparseFlag(Duration d);
// Older spellings of the same hooks.
bool ParseFlag(const std::string& text, Duration* dst, std::string* error);
std::string UnparseFlag(Duration d);

ZELK_NAMESPACE_END

#endif  // ZELK_TIME_DURATION_H_
