// Fuzzes ParseTime and ParseCivilTime.  The input is "<pattern>\n<text>":
// the text is parsed with the pattern in UTC and in a fixed zone, and
// whole as civil times of every granularity.  Whatever parses must format
// and parse back to the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zelk/time/civil_time.h"
#include "zelk/time/time_zone.h"

namespace {

template <typename CivilT>
void CheckCivil(std::string_view text) {
  CivilT c;
  if (zelk::ParseCivilTime(text, &c)) {
    CivilT back;
    if (!zelk::ParseCivilTime(zelk::FormatCivilTime(c), &back) || back != c) {
      std::abort();
    }
  }
  (void)zelk::ParseLenientCivilTime(text, &c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view pattern = input.substr(0, newline);
  const std::string_view text =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  for (const zelk::TimeZone& tz : {zelk::UTCTimeZone(), zelk::FixedTimeZone(-34200)}) {
    zelk::Time t;
    std::string err;
    if (zelk::ParseTime(pattern, text, tz, &t, &err)) {
      const std::string again = zelk::FormatTime("%Y-%m-%d%ET%H:%M:%E*S%E*z", t, tz);
      zelk::Time back;
      if (!zelk::ParseTime("%Y-%m-%d%ET%H:%M:%E*S%E*z", again, tz, &back, &err) || back != t) {
        std::abort();
      }
    } else if (err.empty()) {
      std::abort();  // a failure always says why
    }
  }

  CheckCivil<zelk::CivilSecond>(input);
  CheckCivil<zelk::CivilMinute>(input);
  CheckCivil<zelk::CivilHour>(input);
  CheckCivil<zelk::CivilDay>(input);
  CheckCivil<zelk::CivilMonth>(input);
  CheckCivil<zelk::CivilYear>(input);
  return 0;
}
