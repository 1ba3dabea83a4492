// Civil times: a reading of the proleptic Gregorian calendar (year, month,
// day, hour, minute, second) with no zone attached, at six granularities.
//
//   using meridan::civil_day;
//   civil_day d(2016, 2, 30);          // normalised: 2016-03-01
//   d += 365;                          // day arithmetic
//   int64_t n = civil_day(2017, 1, 1) - d;
//   civil_second s = d;                // finer granularity: implicit
//   civil_month m(s);                  // coarser: explicit, aligns
//
// Every constructor and arithmetic result carries out-of-range fields into
// the next larger one (31 April is 1 May).  Years are 64-bit; all of it is
// constexpr, allocation-free and exact over the whole 64-bit year range
// (results whose year would overflow wrap).  Differences near the 64-bit
// limits are computed modulo 2^64, so they are exact whenever they fit.
//
// A granularity is a tag type; the tags form a chain (a second tag is also a
// minute tag, ... up to the year tag), so a front end may define its own tags
// derived from these and reuse the whole template.

#ifndef ZELK_TIME_INTERNAL_MERIDAN_CIVIL_TIME_DETAIL_H_
#define ZELK_TIME_INTERNAL_MERIDAN_CIVIL_TIME_DETAIL_H_

#include <cstdint>
#include <limits>
#include <ostream>
#include <type_traits>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {
namespace detail {

using year_t = std::int_fast64_t;
using diff_t = std::int_fast64_t;

// The stored value of every civil time, always normalised.
struct fields {
  constexpr fields(year_t year, std::int_least8_t month, std::int_least8_t day,
                   std::int_least8_t hour, std::int_least8_t minute, std::int_least8_t second)
      : y(year), m(month), d(day), hh(hour), mm(minute), ss(second) {}
  year_t y;
  std::int_least8_t m;
  std::int_least8_t d;
  std::int_least8_t hh;
  std::int_least8_t mm;
  std::int_least8_t ss;
};

struct year_tag {};
struct month_tag : year_tag {};
struct day_tag : month_tag {};
struct hour_tag : day_tag {};
struct minute_tag : hour_tag {};
struct second_tag : minute_tag {};

namespace impl {

// Floor division and the matching non-negative remainder.
constexpr diff_t floor_div(diff_t a, diff_t b) {
  return a / b - ((a % b != 0 && ((a % b < 0) != (b < 0))) ? 1 : 0);
}
constexpr diff_t floor_mod(diff_t a, diff_t b) {
  return (a % b != 0 && ((a % b < 0) != (b < 0))) ? a % b + b : a % b;
}

// Two's-complement wrapping arithmetic, used where a true overflow can only
// mean a year beyond the 64-bit range (and where the caller asked for it).
constexpr diff_t wrap_add(diff_t a, diff_t b) {
  return static_cast<diff_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
constexpr diff_t wrap_sub(diff_t a, diff_t b) {
  return static_cast<diff_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
constexpr diff_t wrap_mul(diff_t a, diff_t b) {
  return static_cast<diff_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

constexpr bool is_leap_year(year_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

constexpr int days_per_month(year_t y, int m) {
  constexpr int k_days_per_month[1 + 12] = {-1, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return k_days_per_month[m] + (m == 2 && is_leap_year(y) ? 1 : 0);
}

// Days since 1970-01-01 of a valid date whose year is small enough that
// year * 366 fits (callers pass years reduced modulo 400).
constexpr diff_t days_from_civil(diff_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const diff_t era = (y >= 0 ? y : y - 399) / 400;
  const diff_t yoe = y - era * 400;                                   // 0..399
  const diff_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;  // 0..365
  const diff_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;           // 0..146096
  return era * 146097 + doe - 719468;
}

struct ymd {
  diff_t y;
  int m;
  int d;
};

// The inverse of days_from_civil.
constexpr ymd civil_from_days(diff_t z) {
  z += 719468;
  const diff_t era = (z >= 0 ? z : z - 146096) / 146097;
  const diff_t doe = z - era * 146097;  // 0..146096
  const diff_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const diff_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);  // 0..365
  const diff_t mp = (5 * doy + 2) / 153;                       // 0..11
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return ymd{yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// civil_from_days for |z| <= k_small_days (some 32000 years either side of
// the epoch), in 32-bit arithmetic: Neri and Schneider's "Euclidean affine
// functions and their application to calendar algorithms" (2022), which
// needs no more than multiplications and shifts.
constexpr diff_t k_small_days = 12000000;
// The core of civil_from_days_small: n counts days from 0000-03-01 of the
// computational calendar moved back by k_shift_cycles 400-year cycles, so
// that it is never negative.
constexpr std::uint32_t k_shift_cycles = 82;
constexpr std::uint32_t k_shifted_epoch_days = 719468 + k_shift_cycles * 146097u;
constexpr ymd civil_from_shifted_days(std::uint32_t n) {
  const std::uint32_t n1 = 4 * n + 3;
  const std::uint32_t century = n1 / 146097;
  const std::uint32_t n2 = (n1 % 146097) / 4 * 4 + 3;
  const std::uint64_t p2 = std::uint64_t{2939745} * n2;
  const std::uint32_t year_of_century = static_cast<std::uint32_t>(p2 >> 32);
  const std::uint32_t day_of_year = static_cast<std::uint32_t>(p2 & 0xffffffffu) / 2939745 / 4;
  const std::uint32_t n3 = 2141 * day_of_year + 197913;
  const std::uint32_t month = n3 >> 16;  // 3..14, March first
  const int d = static_cast<int>((n3 & 0xffff) / 2141 + 1);
  const bool jan_feb = day_of_year >= 306;
  const diff_t year = static_cast<diff_t>(century * 100 + year_of_century) + (jan_feb ? 1 : 0) -
                      static_cast<diff_t>(k_shift_cycles) * 400;
  return ymd{year, static_cast<int>(jan_feb ? month - 12 : month), d};
}
constexpr ymd civil_from_days_small(std::int32_t z) {
  return civil_from_shifted_days(static_cast<std::uint32_t>(z) + k_shifted_epoch_days);
}

// civil_from_days by the fastest method that covers z.
constexpr ymd civil_from_any_days(diff_t z) {
  return (-k_small_days <= z && z <= k_small_days)
             ? civil_from_days_small(static_cast<std::int32_t>(z))
             : civil_from_days(z);
}

constexpr diff_t k_days_per_400_years = 146097;

// Normalises a date given as year y, any month m, day d and a separate day
// carry cd, with the time fields already in range.  The year is split into
// a multiple of 400 (which does not affect the calendar) and a small
// remainder; every carry lands in one of the two, so nothing overflows.
constexpr fields n_day(year_t y, diff_t m, diff_t d, diff_t cd, int hh, int mm, int ss) {
  // Moderate values (every date in practice): straight through the day
  // ordinal, which stays far inside 64 bits.
  constexpr diff_t k_small = diff_t{1} << 48;
  if (-k_small < y && y < k_small && -k_small < m && m < k_small && -k_small < d && d < k_small &&
      -k_small < cd && cd < k_small) {
    diff_t yy = y + m / 12;
    diff_t mo = m % 12;
    if (mo <= 0) {
      mo += 12;
      yy -= 1;
    }
    const ymd c = civil_from_any_days(days_from_civil(yy, static_cast<int>(mo), 1) + (d - 1) + cd);
    return fields(c.y, static_cast<std::int_least8_t>(c.m), static_cast<std::int_least8_t>(c.d),
                  static_cast<std::int_least8_t>(hh), static_cast<std::int_least8_t>(mm),
                  static_cast<std::int_least8_t>(ss));
  }
  const diff_t ey0 = floor_mod(y, 400);
  const year_t base = wrap_sub(y, ey0);  // may wrap below INT64_MIN
  diff_t cycles = 0;                     // in units of 400 years
  diff_t ey = ey0;

  // Month into 1..12, carrying whole years.
  diff_t yc = m / 12;
  diff_t mo = m % 12;
  if (mo <= 0) {
    mo += 12;
    yc -= 1;
  }
  cycles += floor_div(yc, 400);
  ey += floor_mod(yc, 400);  // ey in [0, 800)

  // Days: whole 400-year cycles out of both d and cd.
  cycles += floor_div(d, k_days_per_400_years) + floor_div(cd, k_days_per_400_years);
  diff_t r =
      floor_mod(d, k_days_per_400_years) + floor_mod(cd, k_days_per_400_years);  // [0, 2 * 146096]
  if (r > k_days_per_400_years) {
    r -= k_days_per_400_years;
    cycles += 1;
  }
  // The date is (ey, mo, 1) plus r - 1 days; all of it small.
  const ymd c = civil_from_days(days_from_civil(ey, static_cast<int>(mo), 1) + r - 1);
  const diff_t year = wrap_add(base, wrap_add(wrap_mul(cycles, 400), c.y));
  return fields(year, static_cast<std::int_least8_t>(c.m), static_cast<std::int_least8_t>(c.d),
                static_cast<std::int_least8_t>(hh), static_cast<std::int_least8_t>(mm),
                static_cast<std::int_least8_t>(ss));
}

// Adds the carry c (in units of the next field) and the field value v, both
// arbitrary, and splits the sum into a carry out and a value in [0, radix).
struct carried {
  diff_t carry;
  int value;
};
constexpr carried split_add(diff_t v, diff_t c, diff_t radix) {
  const diff_t sum_rem = floor_mod(v, radix) + floor_mod(c, radix);
  return carried{floor_div(v, radix) + floor_div(c, radix) + floor_div(sum_rem, radix),
                 static_cast<int>(floor_mod(sum_rem, radix))};
}

constexpr fields n_mon(year_t y, diff_t m) {
  diff_t yc = m / 12;
  diff_t mo = m % 12;
  if (mo <= 0) {
    mo += 12;
    yc -= 1;
  }
  return fields(wrap_add(y, yc), static_cast<std::int_least8_t>(mo), 1, 0, 0, 0);
}

constexpr fields n_sec_carry(year_t y, diff_t m, diff_t d, diff_t hh, diff_t mm, diff_t ss) {
  const carried s = split_add(ss, 0, 60);
  const carried mi = split_add(mm, s.carry, 60);
  const carried h = split_add(hh, mi.carry, 24);
  return n_day(y, m, d, h.carry, h.value, mi.value, s.value);
}

constexpr fields n_sec(year_t y, diff_t m, diff_t d, diff_t hh, diff_t mm, diff_t ss) {
  // Fast path: everything already in range (no division at all).
  if (0 <= ss && ss < 60 && 0 <= mm && mm < 60 && 0 <= hh && hh < 24 && 1 <= m && m <= 12 &&
      1 <= d && (d <= 28 || d <= days_per_month(y, static_cast<int>(m)))) {
    return fields(y, static_cast<std::int_least8_t>(m), static_cast<std::int_least8_t>(d),
                  static_cast<std::int_least8_t>(hh), static_cast<std::int_least8_t>(mm),
                  static_cast<std::int_least8_t>(ss));
  }
  return n_sec_carry(y, m, d, hh, mm, ss);
}

// The civil time s seconds after 1970-01-01T00:00:00, for |s| < 2^62.
constexpr fields fields_from_unix_seconds(diff_t s) {
  // Within the fast day conversion's range all of it runs unsigned: biased
  // by whole 400-year cycles, the floor divisions become plain ones.
  constexpr diff_t k_small_seconds = k_small_days * 86400;
  if (-k_small_seconds <= s && s < k_small_seconds) {
    const std::uint64_t n =
        static_cast<std::uint64_t>(s) + std::uint64_t{k_shifted_epoch_days} * 86400;
    const std::uint32_t days = static_cast<std::uint32_t>(n / 86400);
    const std::uint32_t sod = static_cast<std::uint32_t>(n - std::uint64_t{days} * 86400);
    const ymd c = civil_from_shifted_days(days);
    return fields(c.y, static_cast<std::int_least8_t>(c.m), static_cast<std::int_least8_t>(c.d),
                  static_cast<std::int_least8_t>(sod / 3600),
                  static_cast<std::int_least8_t>(sod / 60 % 60),
                  static_cast<std::int_least8_t>(sod % 60));
  }
  diff_t days = s / 86400;
  diff_t rem = s % 86400;
  if (rem < 0) {
    rem += 86400;
    days -= 1;
  }
  const ymd c = civil_from_any_days(days);
  const int sec = static_cast<int>(rem);
  return fields(c.y, static_cast<std::int_least8_t>(c.m), static_cast<std::int_least8_t>(c.d),
                static_cast<std::int_least8_t>(sec / 3600),
                static_cast<std::int_least8_t>(sec / 60 % 60),
                static_cast<std::int_least8_t>(sec % 60));
}

// Stepping by n units of a granularity.
// Time steps carry whole days once: the new time of day, and a day count
// for n_day (which has its own fast path).
constexpr fields step_time_of_day(fields f, diff_t days, diff_t sod) {
  if (sod < 0) {
    sod += 86400;
    days -= 1;
  } else if (sod >= 86400) {
    sod -= 86400;
    days += 1;
  }
  const int s = static_cast<int>(sod);
  if (days == 0) {
    return fields(f.y, f.m, f.d, static_cast<std::int_least8_t>(s / 3600),
                  static_cast<std::int_least8_t>(s / 60 % 60),
                  static_cast<std::int_least8_t>(s % 60));
  }
  return n_day(f.y, f.m, f.d, days, s / 3600, s / 60 % 60, s % 60);
}
constexpr diff_t second_of_day(fields f) { return f.hh * 3600 + f.mm * 60 + f.ss; }
constexpr fields step(second_tag, fields f, diff_t n) {
  return step_time_of_day(f, n / 86400, second_of_day(f) + n % 86400);
}
constexpr fields step(minute_tag, fields f, diff_t n) {
  return step_time_of_day(f, n / 1440, second_of_day(f) + n % 1440 * 60);
}
constexpr fields step(hour_tag, fields f, diff_t n) {
  return step_time_of_day(f, n / 24, second_of_day(f) + n % 24 * 3600);
}
constexpr fields step(day_tag, fields f, diff_t n) {
  return n_day(f.y, f.m, f.d, n, f.hh, f.mm, f.ss);
}
constexpr fields step(month_tag, fields f, diff_t n) {
  return n_mon(wrap_add(f.y, n / 12), f.m + n % 12);
}
constexpr fields step(year_tag, fields f, diff_t n) {
  return fields(wrap_add(f.y, n), f.m, f.d, f.hh, f.mm, f.ss);
}

// Days between two normalised dates.  Each year is reduced modulo 400; the
// 400-year bases contribute whole cycles of 146097 days.  The arithmetic is
// modulo 2^64, which is exact whenever the true difference fits.
constexpr diff_t day_difference(year_t y1, int m1, int d1, year_t y2, int m2, int d2) {
  constexpr diff_t k_small = diff_t{1} << 48;
  if (-k_small < y1 && y1 < k_small && -k_small < y2 && y2 < k_small) {
    return days_from_civil(y1, m1, d1) - days_from_civil(y2, m2, d2);
  }
  const diff_t r1 = floor_mod(y1, 400);
  const diff_t r2 = floor_mod(y2, 400);
  const diff_t small = days_from_civil(r1, m1, d1) - days_from_civil(r2, m2, d2);
  const diff_t cycles = wrap_sub(floor_div(y1, 400), floor_div(y2, 400));
  return wrap_add(small, wrap_mul(cycles, k_days_per_400_years));
}

constexpr diff_t difference(year_tag, fields a, fields b) { return wrap_sub(a.y, b.y); }
constexpr diff_t difference(month_tag, fields a, fields b) {
  return wrap_add(wrap_mul(wrap_sub(a.y, b.y), 12), a.m - b.m);
}
constexpr diff_t difference(day_tag, fields a, fields b) {
  return day_difference(a.y, a.m, a.d, b.y, b.m, b.d);
}
constexpr diff_t difference(hour_tag, fields a, fields b) {
  return wrap_add(wrap_mul(difference(day_tag{}, a, b), 24), a.hh - b.hh);
}
constexpr diff_t difference(minute_tag, fields a, fields b) {
  return wrap_add(wrap_mul(difference(hour_tag{}, a, b), 60), a.mm - b.mm);
}
constexpr diff_t difference(second_tag, fields a, fields b) {
  return wrap_add(wrap_mul(difference(minute_tag{}, a, b), 60), a.ss - b.ss);
}

// Alignment to a granularity: finer fields at their minimum.
constexpr fields align(second_tag, fields f) { return f; }
constexpr fields align(minute_tag, fields f) { return fields(f.y, f.m, f.d, f.hh, f.mm, 0); }
constexpr fields align(hour_tag, fields f) { return fields(f.y, f.m, f.d, f.hh, 0, 0); }
constexpr fields align(day_tag, fields f) { return fields(f.y, f.m, f.d, 0, 0, 0); }
constexpr fields align(month_tag, fields f) { return fields(f.y, f.m, 1, 0, 0, 0); }
constexpr fields align(year_tag, fields f) { return fields(f.y, 1, 1, 0, 0, 0); }

}  // namespace impl

template <typename T>
class civil_time;

namespace impl {
// Wraps fields that are known to be normalised (and aligned to T), skipping
// the range checks; for the engine's own conversions.
template <typename T>
constexpr civil_time<T> from_normalized(const fields& f);
}  // namespace impl

template <typename T>
class civil_time {
 public:
  using tag = T;

  explicit constexpr civil_time(year_t y, diff_t m = 1, diff_t d = 1, diff_t hh = 0, diff_t mm = 0,
                                diff_t ss = 0)
      : civil_time(impl::n_sec(y, m, d, hh, mm, ss)) {}

  constexpr civil_time() : f_(1970, 1, 1, 0, 0, 0) {}
  civil_time(const civil_time&) = default;
  civil_time& operator=(const civil_time&) = default;

  // Conversion between granularities: implicit towards a finer one (U is
  // coarser when T derives from it), explicit otherwise (aligns).
  template <typename U, typename std::enable_if<std::is_base_of<U, T>::value,
                                                int>::type = 0>
  constexpr civil_time(const civil_time<U>& ct)  // implicit
      : civil_time(ct.f_) {}
  template <typename U, typename std::enable_if<!std::is_base_of<U, T>::value, int>::type = 0>
  explicit constexpr civil_time(const civil_time<U>& ct) : civil_time(ct.f_) {}

  static constexpr civil_time(max)() {
    return civil_time(fields(std::numeric_limits<year_t>::max(), 12, 31, 23, 59, 59));
  }
  static constexpr civil_time(min)() {
    return civil_time(fields(std::numeric_limits<year_t>::min(), 1, 1, 0, 0, 0));
  }

  constexpr year_t year() const { return f_.y; }
  constexpr int month() const { return f_.m; }
  constexpr int day() const { return f_.d; }
  constexpr int hour() const { return f_.hh; }
  constexpr int minute() const { return f_.mm; }
  constexpr int second() const { return f_.ss; }

  constexpr civil_time& operator+=(diff_t n) {
    f_ = impl::step(T{}, f_, n);
    return *this;
  }
  constexpr civil_time& operator-=(diff_t n) {
    if (n != std::numeric_limits<diff_t>::min()) {
      f_ = impl::step(T{}, f_, -n);
    } else {
      f_ = impl::step(T{}, impl::step(T{}, f_, -(n + 1)), 1);
    }
    return *this;
  }
  constexpr civil_time& operator++() { return *this += 1; }
  constexpr civil_time operator++(int) {
    const civil_time a = *this;
    ++*this;
    return a;
  }
  constexpr civil_time& operator--() { return *this -= 1; }
  constexpr civil_time operator--(int) {
    const civil_time a = *this;
    --*this;
    return a;
  }

  friend constexpr civil_time operator+(civil_time a, diff_t n) { return a += n; }
  friend constexpr civil_time operator+(diff_t n, civil_time a) { return a += n; }
  friend constexpr civil_time operator-(civil_time a, diff_t n) { return a -= n; }
  friend constexpr diff_t operator-(civil_time lhs, civil_time rhs) {
    return impl::difference(T{}, lhs.f_, rhs.f_);
  }

 private:
  template <typename U>
  friend class civil_time;
  template <typename U>
  friend constexpr civil_time<U> impl::from_normalized(const fields& f);
  template <typename T1, typename T2>
  friend constexpr bool operator<(const civil_time<T1>&, const civil_time<T2>&);
  template <typename T1, typename T2>
  friend constexpr bool operator==(const civil_time<T1>&, const civil_time<T2>&);

  explicit constexpr civil_time(fields f) : f_(impl::align(T{}, f)) {}

  fields f_;
};

template <typename T>
constexpr civil_time<T> impl::from_normalized(const fields& f) {
  return civil_time<T>(f);
}

using civil_year = civil_time<year_tag>;
using civil_month = civil_time<month_tag>;
using civil_day = civil_time<day_tag>;
using civil_hour = civil_time<hour_tag>;
using civil_minute = civil_time<minute_tag>;
using civil_second = civil_time<second_tag>;

// Comparisons across granularities: all six fields, year first.
template <typename T1, typename T2>
constexpr bool operator<(const civil_time<T1>& lhs, const civil_time<T2>& rhs) {
  const fields& a = lhs.f_;
  const fields& b = rhs.f_;
  if (a.y != b.y) return a.y < b.y;
  if (a.m != b.m) return a.m < b.m;
  if (a.d != b.d) return a.d < b.d;
  if (a.hh != b.hh) return a.hh < b.hh;
  if (a.mm != b.mm) return a.mm < b.mm;
  return a.ss < b.ss;
}
template <typename T1, typename T2>
constexpr bool operator<=(const civil_time<T1>& lhs, const civil_time<T2>& rhs) {
  return !(rhs < lhs);
}
template <typename T1, typename T2>
constexpr bool operator>=(const civil_time<T1>& lhs, const civil_time<T2>& rhs) {
  return !(lhs < rhs);
}
template <typename T1, typename T2>
constexpr bool operator>(const civil_time<T1>& lhs, const civil_time<T2>& rhs) {
  return rhs < lhs;
}
template <typename T1, typename T2>
constexpr bool operator==(const civil_time<T1>& lhs, const civil_time<T2>& rhs) {
  const fields& a = lhs.f_;
  const fields& b = rhs.f_;
  return a.y == b.y && a.m == b.m && a.d == b.d && a.hh == b.hh && a.mm == b.mm && a.ss == b.ss;
}
template <typename T1, typename T2>
constexpr bool operator!=(const civil_time<T1>& lhs, const civil_time<T2>& rhs) {
  return !(lhs == rhs);
}

enum class weekday {
  monday,
  tuesday,
  wednesday,
  thursday,
  friday,
  saturday,
  sunday,
};

constexpr weekday get_weekday(const civil_second& cs) {
  // 1970-01-01 (day 0) was a Thursday; the year is reduced modulo 400,
  // which keeps the weekday.
  const diff_t days = impl::days_from_civil(impl::floor_mod(cs.year(), 400), cs.month(), cs.day());
  constexpr weekday k_weekdays[7] = {weekday::thursday, weekday::friday, weekday::saturday,
                                     weekday::sunday,   weekday::monday, weekday::tuesday,
                                     weekday::wednesday};
  return k_weekdays[impl::floor_mod(days, 7)];
}

constexpr civil_day next_weekday(civil_day cd, weekday wd) {
  const int from = static_cast<int>(get_weekday(cd));
  const int to = static_cast<int>(wd);
  return cd + ((to - from + 6) % 7 + 1);
}

constexpr civil_day prev_weekday(civil_day cd, weekday wd) {
  const int from = static_cast<int>(get_weekday(cd));
  const int to = static_cast<int>(wd);
  return cd - ((from - to + 6) % 7 + 1);
}

constexpr int get_yearday(const civil_second& cs) {
  constexpr int k_month_offsets[1 + 12] = {-1,  0,   31,  59,  90,  120, 151,
                                           181, 212, 243, 273, 304, 334};
  const int feb29 = (cs.month() > 2 && impl::is_leap_year(cs.year())) ? 1 : 0;
  return k_month_offsets[cs.month()] + feb29 + cs.day();
}

// Text forms: 2024-03-05T07:08:09 and its coarser prefixes, and the English
// weekday names.  Defined in the zelk_civil_time library.
std::ostream& operator<<(std::ostream& os, const civil_year& y);
std::ostream& operator<<(std::ostream& os, const civil_month& m);
std::ostream& operator<<(std::ostream& os, const civil_day& d);
std::ostream& operator<<(std::ostream& os, const civil_hour& h);
std::ostream& operator<<(std::ostream& os, const civil_minute& m);
std::ostream& operator<<(std::ostream& os, const civil_second& s);
std::ostream& operator<<(std::ostream& os, weekday wd);

}  // namespace detail
}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END

#endif  // ZELK_TIME_INTERNAL_MERIDAN_CIVIL_TIME_DETAIL_H_
