// The text form of a Duration: FormatDuration, ParseDuration, stream output
// and the flag hooks.

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

#include "zelk/numeric/int128.h"
#include "zelk/strings/numbers.h"
#include "zelk/time/duration.h"

ZELK_NAMESPACE_BEGIN

namespace {

using time_internal::GetRepHi;
using time_internal::GetRepLo;
using time_internal::kTicksPerSecond;

void AppendInt(int64_t v, std::string* out) {
  char buf[numbers_internal::kFastInt64ToBufferSize];
  const char* end = numbers_internal::FastIntToBuffer(v, buf);
  out->append(buf, static_cast<size_t>(end - buf));
}

struct DisplayUnit {
  std::string_view name;
  int digits;    // fraction digits shown at most
  double scale;  // 10^digits
};
constexpr DisplayUnit kDisplayNano = {"ns", 2, 1e2};
constexpr DisplayUnit kDisplayMicro = {"us", 5, 1e5};
constexpr DisplayUnit kDisplayMilli = {"ms", 8, 1e8};
constexpr DisplayUnit kDisplaySec = {"s", 11, 1e11};

// Appends a non-negative value in unit: the integral part, then the rounded
// fraction without trailing zeros.  Appends nothing when both are zero.
void AppendNumberUnit(double value, DisplayUnit unit, std::string* out) {
  double int_part = 0;
  const double frac_part = std::modf(value, &int_part);
  auto frac = static_cast<int64_t>(std::round(frac_part * unit.scale));
  auto whole = static_cast<int64_t>(int_part);
  if (frac >= static_cast<int64_t>(unit.scale)) {  // rounded up to a whole unit
    frac -= static_cast<int64_t>(unit.scale);
    ++whole;
  }
  if (whole == 0 && frac == 0) return;
  AppendInt(whole, out);
  if (frac != 0) {
    char digits[16];
    int n = unit.digits;
    for (int i = n - 1; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    while (n > 0 && digits[n - 1] == '0') --n;
    out->push_back('.');
    out->append(digits, static_cast<size_t>(n));
  }
  out->append(unit.name.data(), unit.name.size());
}

// Reads a number of digits with an optional fraction at the start of *text:
// *int_part (at most INT64_MAX), and *frac_part / *frac_scale (the first 18
// fraction digits).  Fails when there is no digit at all or the integral
// part overflows.
bool ConsumeNumber(std::string_view* text, int64_t* int_part, int64_t* frac_part,
                   int64_t* frac_scale) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  size_t i = 0;
  const size_t size = text->size();
  int64_t value = 0;
  size_t int_digits = 0;
  for (; i < size && (*text)[i] >= '0' && (*text)[i] <= '9'; ++i, ++int_digits) {
    const int digit = (*text)[i] - '0';
    if (value > (kMax - digit) / 10) return false;
    value = value * 10 + digit;
  }
  int64_t frac = 0;
  int64_t scale = 1;
  size_t frac_digits = 0;
  if (i < size && (*text)[i] == '.') {
    for (++i; i < size && (*text)[i] >= '0' && (*text)[i] <= '9'; ++i, ++frac_digits) {
      if (scale <= kMax / 10) {
        frac = frac * 10 + ((*text)[i] - '0');
        scale *= 10;
      }
    }
  }
  if (int_digits == 0 && frac_digits == 0) return false;
  text->remove_prefix(i);
  *int_part = value;
  *frac_part = frac;
  *frac_scale = scale;
  return true;
}

// Reads a unit at the start of *text.
bool ConsumeUnit(std::string_view* text, Duration* unit) {
  if (text->size() >= 2) {
    const std::string_view two = text->substr(0, 2);
    Duration found;
    if (two == "ns") {
      found = Nanoseconds(1);
    } else if (two == "us") {
      found = Microseconds(1);
    } else if (two == "ms") {
      found = Milliseconds(1);
    }
    if (found != ZeroDuration()) {
      text->remove_prefix(2);
      *unit = found;
      return true;
    }
  }
  if (text->empty()) return false;
  switch ((*text)[0]) {
    case 'h':
      *unit = Hours(1);
      break;
    case 'm':
      *unit = Minutes(1);
      break;
    case 's':
      *unit = Seconds(1);
      break;
    default:
      return false;
  }
  text->remove_prefix(1);
  return true;
}

// frac_part / frac_scale of unit, truncated toward zero in ticks.  The
// product is formed in 128 bits: it can exceed int64 (an 18-digit fraction
// of an hour) although the result is below one unit.
Duration FractionOfUnit(int64_t frac_part, int64_t frac_scale, Duration unit) {
  const uint64_t unit_ticks =
      static_cast<uint64_t>(GetRepHi(unit)) * static_cast<uint64_t>(kTicksPerSecond) +
      GetRepLo(unit);
  const uint128 ticks =
      uint128(unit_ticks) * static_cast<uint64_t>(frac_part) / static_cast<uint64_t>(frac_scale);
  return time_internal::MakeNormalizedDuration(0, static_cast<int64_t>(Uint128Low64(ticks)));
}

}  // namespace

std::string FormatDuration(Duration d) {
  constexpr Duration kMinDuration = Seconds(std::numeric_limits<int64_t>::min());
  if (d == kMinDuration) return "-2562047788015215h30m8s";  // its negation is +inf
  std::string s;
  if (d < ZeroDuration()) {
    s.push_back('-');
    d = -d;
  }
  if (d == InfiniteDuration()) {
    s.append("inf");
  } else if (d < Seconds(1)) {
    if (d < Microseconds(1)) {
      AppendNumberUnit(FDivDuration(d, Nanoseconds(1)), kDisplayNano, &s);
    } else if (d < Milliseconds(1)) {
      AppendNumberUnit(FDivDuration(d, Microseconds(1)), kDisplayMicro, &s);
    } else {
      AppendNumberUnit(FDivDuration(d, Milliseconds(1)), kDisplayMilli, &s);
    }
  } else {
    const int64_t hours = IDivDuration(d, Hours(1), &d);
    if (hours != 0) {
      AppendInt(hours, &s);
      s.push_back('h');
    }
    const int64_t minutes = IDivDuration(d, Minutes(1), &d);
    if (minutes != 0) {
      AppendInt(minutes, &s);
      s.push_back('m');
    }
    AppendNumberUnit(FDivDuration(d, Seconds(1)), kDisplaySec, &s);
  }
  if (s.empty() || s == "-") s = "0";
  return s;
}

bool ParseDuration(std::string_view text, Duration* d) {
  if (text.empty()) return false;
  bool negative = false;
  if (text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  } else if (text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  if (text == "0") {
    *d = ZeroDuration();
    return true;
  }
  if (text == "inf") {
    *d = negative ? -InfiniteDuration() : InfiniteDuration();
    return true;
  }
  Duration result;
  while (!text.empty()) {
    int64_t int_part;
    int64_t frac_part;
    int64_t frac_scale;
    Duration unit;
    if (!ConsumeNumber(&text, &int_part, &frac_part, &frac_scale) || !ConsumeUnit(&text, &unit)) {
      return false;
    }
    if (int_part != 0) {
      const Duration whole = unit * int_part;
      result += negative ? -whole : whole;
    }
    if (frac_part != 0) {
      const Duration fraction = FractionOfUnit(frac_part, frac_scale, unit);
      result += negative ? -fraction : fraction;
    }
  }
  *d = result;
  return true;
}

std::ostream& operator<<(std::ostream& os, Duration d) { return os << FormatDuration(d); }

bool ZelkParseFlag(std::string_view text, Duration* dst, std::string*) {
  return ParseDuration(text, dst);
}
std::string ZelkUnparseFlag(Duration d) { return FormatDuration(d); }
bool ParseFlag(const std::string& text, Duration* dst, std::string*) {
  return ParseDuration(text, dst);
}
std::string UnparseFlag(Duration d) { return FormatDuration(d); }

ZELK_NAMESPACE_END
