// The work of the zelk-tz tool, in functions that return its output lines:
// readings of an instant in several zones, how a civil time resolves, the
// transitions of a zone (in the tool's own form and in the line format of
// `zdump -v`), and what is known of a zone's data.
//
//   zelk::TimeZone nyc;
//   zelk::LoadTimeZone("America/New_York", &nyc);
//   for (const std::string& line :
//        zelk_cli::ZdumpLines("America/New_York", nyc, 2023, 2025)) ...

#ifndef ZELK_CLI_TZ_TOOL_H_
#define ZELK_CLI_TZ_TOOL_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zelk/time/civil_time.h"
#include "zelk/time/time.h"
#include "zelk/time/time_zone.h"

namespace zelk_cli {

// The years `transitions` covers by default (those of `zdump -v`): from the
// start of kDefaultFromYear to the start of kDefaultToYear, in UTC.
inline constexpr int64_t kDefaultFromYear = -500;
inline constexpr int64_t kDefaultToYear = 2500;

// "@SECONDS" (optionally negative, with up to nine decimals) or an RFC 3339
// instant ("2024-03-10T07:00:00Z", "...+01:00", fractions allowed).
bool ParseInstant(const std::string& text, zelk::Time* t, std::string* error);

// A civil time "YYYY-MM-DD[Thh[:mm[:ss]]]" ('T' or one space before the
// hour); fields must be in range.
bool ParseCivil(const std::string& text, zelk::CivilSecond* cs);

// "+hh:mm", or "+hh:mm:ss" when the seconds are not zero.
std::string FormatOffset(int seconds);

// "YYYY-MM-DD hh:mm:ss" (with the fraction when there is one) of t in tz.
std::string FormatCivilIn(zelk::Time t, zelk::TimeZone tz);

// "2024-03-10T07:00:00Z" (with the fraction when there is one).
std::string FormatUtc(zelk::Time t);

// One aligned line per zone: name, civil time, offset, abbreviation and
// "dst" or "std".
std::vector<std::string> ReadingLines(
    const std::vector<std::pair<std::string, zelk::TimeZone>>& zones, zelk::Time t);

// How `cs` resolves in the zone: a first line "<civil> in <zone>: unique"
// (or skipped, repeated), then the instants with their readings.
std::vector<std::string> CivilLines(zelk::CivilSecond cs, const std::string& name,
                                    zelk::TimeZone tz);

struct Transition {
  zelk::Time at;                     // the first instant of the new reading
  zelk::TimeZone::CivilInfo before;  // the reading one second before
  zelk::TimeZone::CivilInfo after;   // the reading at `at`
};

// The transitions at or after the start of from_year and before the start
// of to_year (both UTC).
std::vector<Transition> Transitions(zelk::TimeZone tz, int64_t from_year, int64_t to_year);
// The transitions later than `after` and no later than `through`.
std::vector<Transition> TransitionsIn(zelk::TimeZone tz, zelk::Time after, zelk::Time through);

// "<instant>  <civil before> <offset> <abbr> <dst>  ->  <civil at> ..."
std::string TransitionLine(const Transition& tr);

// What `zdump -v -c FROM,TO NAME` prints on a system with a 64-bit time_t:
// the two lines for the smallest instants, two lines per transition (one
// second before it and at it) after the start of FROM and up to the start
// of TO inclusive, the two lines for the largest instants.
std::vector<std::string> ZdumpLines(const std::string& name, zelk::TimeZone tz, int64_t from_year,
                                    int64_t to_year);

// zdump's line for one instant: "NAME  Www Mmm dd hh:mm:ss yyyy UT = Www Mmm
// dd hh:mm:ss yyyy ABBR isdst=D gmtoff=N".
std::string ZdumpLine(const std::string& name, zelk::Time t, zelk::TimeZone tz);

// Lines "key: value" for `zelk-tz info`: the zone, where its data came from
// (`source`), the data version (the zone's own, else `data_version`), the
// footer rule, the number of transitions, the engine's description.
std::vector<std::string> InfoLines(const std::string& name, zelk::TimeZone tz,
                                   const std::string& source, const std::string& data_version);

}  // namespace zelk_cli

#endif  // ZELK_CLI_TZ_TOOL_H_
