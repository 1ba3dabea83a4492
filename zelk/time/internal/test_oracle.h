// Test support only: exact tick arithmetic in 128-bit integers, the oracle
// that duration and time tests compare against, and the boundary operands
// they sweep.  The arithmetic uses the compiler's __int128 where there is
// one; hosts without it (32-bit ARM) fall back to zelk::int128, which the
// Duration code reaches only through unsigned magnitudes.

#ifndef ZELK_TIME_INTERNAL_TEST_ORACLE_H_
#define ZELK_TIME_INTERNAL_TEST_ORACLE_H_

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "zelk/numeric/int128.h"
#include "zelk/time/duration.h"

namespace zelk_time_testing {

inline constexpr uint32_t kTicksPerSecond = 4000000000u;

inline zelk::Duration D(int64_t hi, uint32_t lo) {
  return zelk::time_internal::MakeDuration(hi, lo);
}

// Zero, single ticks, the ends of the range, the limits of every fast path
// and the infinities.
inline std::vector<zelk::Duration> BoundaryDurations() {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr uint32_t kT = kTicksPerSecond;
  std::vector<zelk::Duration> v = {zelk::ZeroDuration(),
                                   D(0, 1),
                                   D(-1, kT - 1),
                                   D(0, 4),
                                   D(-1, kT - 4),
                                   D(0, kT - 1),
                                   D(-1, 1),
                                   D(1, 0),
                                   D(-1, 0),
                                   D(1, 1),
                                   D(-2, kT - 1),
                                   D(kMax, 0),
                                   D(kMax, kT - 1),
                                   D(kMax - 1, kT - 1),
                                   D(kMin, 0),
                                   D(kMin, 1),
                                   D(kMin + 1, 0),
                                   D(kMin + 1, kT - 1),
                                   D(60, 0),
                                   D(3600, 0),
                                   D(-3600, 0),
                                   D(0, 400),
                                   D(0, 4000),
                                   D(0, 4000000),
                                   D(7, 3),
                                   D(-719162LL * 86400, 0),
                                   zelk::InfiniteDuration(),
                                   -zelk::InfiniteDuration()};
  // Fast-path limits of the conversions and of division, the 32-bit time_t
  // range, and where a tick count stops fitting in 64 bits (4611686018 s).
  const int64_t limits[] = {int64_t{1} << 31,
                            int64_t{1} << 32,
                            int64_t{1} << 33,
                            int64_t{1} << 43,
                            int64_t{1} << 53,
                            (kMax - kT) / 1000000000,
                            (kMax - kT) / 10000000,
                            (kMax - kT) / 1000000,
                            (kMax - kT) / 1000,
                            4611686018,
                            kMax / 60,
                            kMax / 3600,
                            kMax / 1000000000};
  for (int64_t s : limits) {
    for (int64_t hi : {s - 1, s, s + 1, -s - 1, -s, -s + 1}) {
      v.push_back(D(hi, 0));
      v.push_back(D(hi, kT - 1));
      v.push_back(D(hi, 427387904));
    }
  }
  return v;
}

// A finite duration from a generator: full-range, short and sub-second
// values in equal parts.
inline zelk::Duration RandomDuration(std::mt19937_64& rng) {
  const uint32_t lo = static_cast<uint32_t>(rng() % kTicksPerSecond);
  switch (rng() % 3) {
    case 0:
      return D(static_cast<int64_t>(rng()), lo);
    case 1:
      return D(static_cast<int64_t>(rng()) >> (rng() % 64), lo);
    default:
      return D(rng() % 2 == 0 ? 0 : -1, lo);
  }
}

#if defined(__SIZEOF_INT128__)
using i128 = __int128;
#else
using i128 = zelk::int128;
#endif

inline const i128 kT128 = kTicksPerSecond;
inline const i128 kMaxTicks =
    static_cast<i128>(std::numeric_limits<int64_t>::max()) * kT128 + (kT128 - 1);
inline const i128 kMinTicks = static_cast<i128>(std::numeric_limits<int64_t>::min()) * kT128;

inline i128 Ticks(zelk::Duration d) {
  return static_cast<i128>(zelk::time_internal::GetRepHi(d)) * kT128 +
         zelk::time_internal::GetRepLo(d);
}

inline i128 FloorDiv(i128 a, i128 b) {
  i128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The exact tick count as a Duration, saturating outside the range.
inline zelk::Duration FromTicks(i128 t) {
  if (t > kMaxTicks) return zelk::InfiniteDuration();
  if (t < kMinTicks) return -zelk::InfiniteDuration();
  const i128 hi = FloorDiv(t, kT128);
  return D(static_cast<int64_t>(hi), static_cast<uint32_t>(t - hi * kT128));
}

// Decimal text of a 128-bit value, for failure messages.
inline std::string Str(i128 v) {
  if (v == 0) return "0";
  const bool negative = v < 0;
  std::string s;
  while (v != 0) {
    const int digit = static_cast<int>(v % 10);
    s.insert(s.begin(), static_cast<char>('0' + (digit < 0 ? -digit : digit)));
    v /= 10;
  }
  return negative ? "-" + s : s;
}

inline int64_t ClampToInt64(i128 v) {
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

}  // namespace zelk_time_testing

#endif  // ZELK_TIME_INTERNAL_TEST_ORACLE_H_
