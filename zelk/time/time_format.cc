// FormatTime and ParseTime: Time values through the zone engine's
// strftime-style formatter and parser.
//
// A finite Time is whole seconds (floor) plus ticks of a quarter nanosecond;
// the engine's sub-second part is femtoseconds, 250,000 to the tick, so both
// directions are exact.  The infinities have texts of their own.

#include <cstdint>
#include <string>
#include <string_view>

#include "zelk/strings/ascii.h"
#include "zelk/time/internal/meridan/time_zone_format.h"
#include "zelk/time/time_zone.h"

ZELK_NAMESPACE_BEGIN

namespace {

namespace meridan = time_internal::meridan;

constexpr std::string_view kInfiniteFutureText = "infinite-future";
constexpr std::string_view kInfinitePastText = "infinite-past";
constexpr int64_t kFemtosecondsPerTick = 250000;

}  // namespace

std::string FormatTime(std::string_view format, Time t, TimeZone tz) {
  if (t == InfiniteFuture()) return std::string(kInfiniteFutureText);
  if (t == InfinitePast()) return std::string(kInfinitePastText);
  const Duration d = time_internal::ToUnixDuration(t);
  const meridan::time_point<meridan::seconds> sec(meridan::seconds(time_internal::GetRepHi(d)));
  const meridan::detail::femtoseconds fs(static_cast<int64_t>(time_internal::GetRepLo(d)) *
                                         kFemtosecondsPerTick);
  return meridan::detail::format(format, sec, fs, static_cast<meridan::time_zone>(tz));
}

std::string FormatTime(Time t, TimeZone tz) { return FormatTime(RFC3339_full, t, tz); }

std::string FormatTime(Time t) { return FormatTime(RFC3339_full, t, LocalTimeZone()); }

bool ParseTime(std::string_view format, std::string_view input, Time* time, std::string* err) {
  return ParseTime(format, input, UTCTimeZone(), time, err);
}

bool ParseTime(std::string_view format, std::string_view input, TimeZone tz, Time* time,
               std::string* err) {
  // The infinities' texts stand alone, with white space around them allowed.
  const std::string_view text = StripAsciiWhitespace(input);
  if (text == kInfiniteFutureText) {
    *time = InfiniteFuture();
    return true;
  }
  if (text == kInfinitePastText) {
    *time = InfinitePast();
    return true;
  }
  meridan::time_point<meridan::seconds> sec;
  meridan::detail::femtoseconds fs;
  std::string error;
  if (!meridan::detail::parse(format, input, static_cast<meridan::time_zone>(tz), &sec, &fs,
                              &error)) {
    if (err != nullptr) *err = error;
    return false;
  }
  *time = time_internal::FromUnixDuration(time_internal::MakeDuration(
      sec.time_since_epoch().count(), fs.count() / kFemtosecondsPerTick));
  return true;
}

bool ZelkParseFlag(std::string_view text, Time* t, std::string* error) {
  return ParseTime(RFC3339_full, text, UTCTimeZone(), t, error);
}

std::string ZelkUnparseFlag(Time t) { return FormatTime(RFC3339_full, t, UTCTimeZone()); }

ZELK_NAMESPACE_END
