// Duration arithmetic that does not belong inline: exact integer scaling and
// division through 128-bit tick counts, scaling by doubles, rounding and
// the timespec/timeval conversions.

#include "zelk/time/duration.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "zelk/numeric/int128.h"

ZELK_NAMESPACE_BEGIN

namespace {

using time_internal::GetRepHi;
using time_internal::GetRepLo;
using time_internal::IsInfiniteDuration;
using time_internal::kTicksPerNanosecond;
using time_internal::kTicksPerSecond;
using time_internal::MakeDuration;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr uint64_t kTicksPerSecondU = static_cast<uint64_t>(kTicksPerSecond);

// The high 64 bits of 2^63 seconds in ticks: a magnitude at or above it is
// out of range (except exactly 2^63 seconds when negative).
constexpr uint64_t kMagnitudeLimitHigh64 = 0x77359400;
static_assert(kTicksPerSecondU == 2 * kMagnitudeLimitHigh64, "2^63 s = 0x77359400 * 2^64 ticks");

Duration SignedInfinity(bool negative) {
  return negative ? -InfiniteDuration() : InfiniteDuration();
}

// The magnitude of a finite duration as a tick count (below 2^95).
uint128 MagnitudeTicks(Duration d) {
  int64_t hi = GetRepHi(d);
  uint32_t lo = GetRepLo(d);
  uint64_t seconds;
  if (hi >= 0) {
    seconds = static_cast<uint64_t>(hi);
  } else {
    // -(hi + 1) whole seconds plus what the ticks are short of a second.
    seconds = static_cast<uint64_t>(-(hi + 1));
    lo = static_cast<uint32_t>(kTicksPerSecondU - lo);
  }
  if (seconds < (uint64_t{1} << 32)) return uint128(seconds * kTicksPerSecondU + lo);
  return uint128(seconds) * kTicksPerSecondU + lo;
}

// u / kTicksPerSecond and u % kTicksPerSecond for a u whose quotient fits
// in 64 bits, by long division in 32-bit digits (the divisor fits in 32).
void DivModTicksPerSecond(uint128 u, uint64_t* quotient, uint32_t* remainder) {
  const uint64_t high = Uint128High64(u);
  const uint64_t low = Uint128Low64(u);
  uint64_t q = 0;
  uint64_t r = 0;
  const uint64_t digits[4] = {high >> 32, high & 0xFFFFFFFF, low >> 32, low & 0xFFFFFFFF};
  for (uint64_t digit : digits) {
    const uint64_t cur = (r << 32) | digit;
    q = (q << 32) | (cur / kTicksPerSecondU);
    r = cur % kTicksPerSecondU;
  }
  *quotient = q;
  *remainder = static_cast<uint32_t>(r);
}

// The duration of magnitude u ticks with the given sign, saturating.
Duration FromMagnitudeTicks(uint128 u, bool negative) {
  const uint64_t high = Uint128High64(u);
  uint64_t seconds;
  uint32_t ticks;
  if (high == 0) {
    const uint64_t low = Uint128Low64(u);
    seconds = low / kTicksPerSecondU;
    ticks = static_cast<uint32_t>(low % kTicksPerSecondU);
  } else if (high >= kMagnitudeLimitHigh64) {
    if (negative && high == kMagnitudeLimitHigh64 && Uint128Low64(u) == 0) {
      return MakeDuration(kInt64Min, uint32_t{0});
    }
    return SignedInfinity(negative);
  } else {
    DivModTicksPerSecond(u, &seconds, &ticks);
  }
  int64_t hi = static_cast<int64_t>(seconds);
  if (negative) {
    hi = -hi;
    if (ticks != 0) {
      --hi;
      ticks = static_cast<uint32_t>(kTicksPerSecondU - ticks);
    }
  }
  return MakeDuration(hi, ticks);
}

// Splits a finite duration into the magnitudes of its whole seconds and its
// ticks, both non-negative, as doubles.
void MagnitudeParts(Duration d, double* seconds, double* ticks) {
  const int64_t hi = GetRepHi(d);
  const uint32_t lo = GetRepLo(d);
  if (hi >= 0) {
    *seconds = static_cast<double>(hi);
    *ticks = static_cast<double>(lo);
  } else if (lo == 0) {
    *seconds = -static_cast<double>(hi);  // exact, even for INT64_MIN
    *ticks = 0;
  } else {
    *seconds = static_cast<double>(-(hi + 1));
    *ticks = static_cast<double>(kTicksPerSecond - lo);
  }
}

}  // namespace

namespace time_internal {

Duration ScaleInt(Duration d, uint64_t r_magnitude, bool r_negative, bool multiply) {
  const bool negative = r_negative != (GetRepHi(d) < 0);
  if (IsInfiniteDuration(d) || (!multiply && r_magnitude == 0)) return SignedInfinity(negative);
  const uint128 ticks = MagnitudeTicks(d);
  uint128 result;
  uint64_t product64 = 0;
  if (multiply) {
    if (Uint128High64(ticks) == 0 &&
        !__builtin_mul_overflow(Uint128Low64(ticks), r_magnitude, &product64)) {
      result = uint128(product64);
    } else if (r_magnitude == 0) {
      result = 0;
    } else if (Uint128High64(ticks) != 0 && ticks > Uint128Max() / r_magnitude) {
      result = Uint128Max();
    } else {
      result = ticks * r_magnitude;
    }
  } else if (Uint128High64(ticks) == 0) {
    result = uint128(Uint128Low64(ticks) / r_magnitude);
  } else {
    result = ticks / r_magnitude;
  }
  return FromMagnitudeTicks(result, negative);
}

// Works on magnitudes so that the two scaled parts have the same sign: they
// cannot cancel, and when either leaves the double range the result is the
// infinity of the true sign.
Duration ScaleDouble(Duration d, double r, bool multiply) {
  const bool d_negative = GetRepHi(d) < 0;
  if (IsInfiniteDuration(d) || (multiply ? !std::isfinite(r) : (std::isnan(r) || r == 0))) {
    return SignedInfinity(std::isnan(r) || std::signbit(r) != d_negative);
  }
  const bool negative = std::signbit(r) != d_negative;
  const double factor = std::fabs(r);
  double seconds;
  double ticks;
  MagnitudeParts(d, &seconds, &ticks);
  const double hi = multiply ? seconds * factor : seconds / factor;
  const double lo = multiply ? ticks * factor : ticks / factor;
  if (!std::isfinite(hi) || !std::isfinite(lo)) return SignedInfinity(negative);

  double hi_int = 0;
  const double hi_frac = std::modf(hi, &hi_int);
  double lo_int = 0;
  const double lo_frac = std::modf(lo / static_cast<double>(kTicksPerSecond) + hi_frac, &lo_int);
  int64_t lo64 = static_cast<int64_t>(std::round(lo_frac * static_cast<double>(kTicksPerSecond)));

  // INT64_MAX is not a double, so reaching 2^63 is already out of range,
  // except for exactly 2^63 seconds of a negative result.
  const double whole = hi_int + lo_int;
  if (whole >= 0x1p63) {
    const bool int64_min = negative && whole == 0x1p63 && lo64 == 0;
    return int64_min ? MakeDuration(kInt64Min, uint32_t{0}) : SignedInfinity(negative);
  }
  int64_t hi64 = static_cast<int64_t>(whole);
  const int64_t carry = lo64 / kTicksPerSecond;
  if (hi64 > kInt64Max - carry) return SignedInfinity(negative);
  hi64 += carry;
  lo64 %= kTicksPerSecond;
  const Duration magnitude = MakeDuration(hi64, static_cast<uint32_t>(lo64));
  return negative ? -magnitude : magnitude;
}

Duration FromDoubleCount(double count, Duration unit) {
  const double magnitude = std::fabs(count);
  if (magnitude < 0x1p63) {
    double int_part = 0;
    const double frac_part = std::modf(count, &int_part);
    return unit * static_cast<int64_t>(int_part) + unit * frac_part;
  }
  // Beyond the int64 range a double is an integer; scaling it through
  // doubles would lose the low ticks (2^63 ns is not 2^63 ns then).
  if (magnitude < 0x1p100 && !IsInfiniteDuration(unit) && unit != ZeroDuration()) {
    const bool negative = (count < 0) != (unit < ZeroDuration());
    const uint128 count_magnitude(magnitude);
    const uint128 unit_ticks = MagnitudeTicks(unit);
    if (count_magnitude > Uint128Max() / unit_ticks) return SignedInfinity(negative);
    return FromMagnitudeTicks(count_magnitude * unit_ticks, negative);
  }
  return unit * count;  // far out of range, infinite or NaN
}

int64_t IDivSlow(bool satq, Duration num, Duration den, Duration* rem) {
  const bool num_neg = num < ZeroDuration();
  const bool den_neg = den < ZeroDuration();
  const bool q_neg = num_neg != den_neg;
  if (IsInfiniteDuration(num) || den == ZeroDuration()) {
    *rem = SignedInfinity(num_neg);
    return q_neg ? kInt64Min : kInt64Max;
  }
  if (IsInfiniteDuration(den)) {
    *rem = num;
    return 0;
  }
  const uint128 a = MagnitudeTicks(num);
  const uint128 b = MagnitudeTicks(den);
  if (Uint128High64(a) == 0 && Uint128High64(b) == 0) {
    // Both magnitudes below 2^64 ticks (146 years): the quotient fits.
    const uint64_t a64 = Uint128Low64(a);
    const uint64_t b64 = Uint128Low64(b);
    const uint64_t q64 = a64 / b64;
    if (q64 <= static_cast<uint64_t>(kInt64Max)) {
      *rem = FromMagnitudeTicks(uint128(a64 - q64 * b64), num_neg);
      const int64_t q_signed = static_cast<int64_t>(q64);
      return q_neg ? -q_signed : q_signed;
    }
  }
  uint128 q = a / b;
  if (satq && q > uint128(kInt64Max)) q = q_neg ? MakeUint128(0, uint64_t{1} << 63) : kInt64Max;
  *rem = FromMagnitudeTicks(a - q * b, num_neg);
  if (!q_neg || q == 0) return static_cast<int64_t>(Uint128Low64(q) & uint64_t{kInt64Max});
  return -static_cast<int64_t>(Uint128Low64(q - 1) & uint64_t{kInt64Max}) - 1;
}

}  // namespace time_internal

double FDivDuration(Duration num, Duration den) {
  if (IsInfiniteDuration(num) || den == ZeroDuration()) {
    return (num < ZeroDuration()) == (den < ZeroDuration())
               ? std::numeric_limits<double>::infinity()
               : -std::numeric_limits<double>::infinity();
  }
  if (IsInfiniteDuration(den)) return 0.0;
  const double a = static_cast<double>(GetRepHi(num)) * static_cast<double>(kTicksPerSecond) +
                   static_cast<double>(GetRepLo(num));
  const double b = static_cast<double>(GetRepHi(den)) * static_cast<double>(kTicksPerSecond) +
                   static_cast<double>(GetRepLo(den));
  return a / b;
}

Duration Trunc(Duration d, Duration unit) { return d - (d % unit); }

// The step is |unit|, applied without forming AbsDuration(unit): the
// magnitude of INT64_MIN seconds is not a finite duration, yet flooring by
// it can give INT64_MIN seconds.
Duration Floor(Duration d, Duration unit) {
  const Duration t = Trunc(d, unit);
  if (t <= d) return t;
  return unit < ZeroDuration() ? t + unit : t - unit;
}

Duration Ceil(Duration d, Duration unit) {
  const Duration t = Trunc(d, unit);
  if (t >= d) return t;
  return unit < ZeroDuration() ? t - unit : t + unit;
}

double ToDoubleNanoseconds(Duration d) { return FDivDuration(d, Nanoseconds(1)); }
double ToDoubleMicroseconds(Duration d) { return FDivDuration(d, Microseconds(1)); }
double ToDoubleMilliseconds(Duration d) { return FDivDuration(d, Milliseconds(1)); }
double ToDoubleSeconds(Duration d) { return FDivDuration(d, Seconds(1)); }
double ToDoubleMinutes(Duration d) { return FDivDuration(d, Minutes(1)); }
double ToDoubleHours(Duration d) { return FDivDuration(d, Hours(1)); }

Duration DurationFromTimespec(timespec ts) {
  if (static_cast<uint64_t>(ts.tv_nsec) < 1000 * 1000 * 1000) {
    return MakeDuration(static_cast<int64_t>(ts.tv_sec),
                        static_cast<uint32_t>(ts.tv_nsec * kTicksPerNanosecond));
  }
  return Seconds(ts.tv_sec) + Nanoseconds(ts.tv_nsec);
}

Duration DurationFromTimeval(timeval tv) {
  if (static_cast<uint64_t>(tv.tv_usec) < 1000 * 1000) {
    return MakeDuration(static_cast<int64_t>(tv.tv_sec),
                        static_cast<uint32_t>(tv.tv_usec * 1000 * kTicksPerNanosecond));
  }
  return Seconds(tv.tv_sec) + Microseconds(tv.tv_usec);
}

timespec ToTimespec(Duration d) {
  using Sec = decltype(timespec{}.tv_sec);
  timespec ts{};
  if (!IsInfiniteDuration(d)) {
    int64_t hi = GetRepHi(d);
    int64_t lo = GetRepLo(d);
    if (hi < 0) {
      // Round the ticks up so that the nanoseconds truncate toward zero.
      lo += kTicksPerNanosecond - 1;
      if (lo >= kTicksPerSecond) {
        ++hi;
        lo -= kTicksPerSecond;
      }
    }
    bool fits = true;
    if constexpr (sizeof(Sec) < sizeof(int64_t)) {
      fits = hi >= std::numeric_limits<Sec>::min() && hi <= std::numeric_limits<Sec>::max();
    }
    if (fits) {
      ts.tv_sec = static_cast<Sec>(hi);
      ts.tv_nsec = static_cast<decltype(ts.tv_nsec)>(lo / kTicksPerNanosecond);
      return ts;
    }
  }
  if (d >= ZeroDuration()) {
    ts.tv_sec = std::numeric_limits<Sec>::max();
    ts.tv_nsec = 1000 * 1000 * 1000 - 1;
  } else {
    ts.tv_sec = std::numeric_limits<Sec>::min();
    ts.tv_nsec = 0;
  }
  return ts;
}

timeval ToTimeval(Duration d) {
  timespec ts = ToTimespec(d);
  if (ts.tv_sec < 0) {
    // Truncate toward zero: round the nanoseconds up to whole microseconds.
    ts.tv_nsec += 1000 - 1;
    if (ts.tv_nsec >= 1000 * 1000 * 1000) {
      ts.tv_sec += 1;
      ts.tv_nsec -= 1000 * 1000 * 1000;
    }
  }
  static_assert(sizeof(timeval{}.tv_sec) == sizeof(ts.tv_sec),
                "timeval and timespec seconds differ");
  timeval tv{};
  tv.tv_sec = ts.tv_sec;
  tv.tv_usec = static_cast<decltype(tv.tv_usec)>(ts.tv_nsec / 1000);
  return tv;
}

ZELK_NAMESPACE_END
