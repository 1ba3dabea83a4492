// Fuzzes strftime-style parsing and formatting.  The input is
// "<zone byte><pattern>\n<text>": the text is parsed with the pattern; what
// parses must survive a round trip through the RFC 3339 form, and the
// pattern is also used to format the parsed (or a derived) instant.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zelk/time/internal/meridan/time_zone.h"
#include "zelk/time/internal/meridan/time_zone_format.h"

namespace meridan = ::zelk::time_internal::meridan;
using meridan::detail::femtoseconds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int zone_choice = data[0];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t newline = rest.find('\n');
  const std::string pattern = rest.substr(0, newline);
  const std::string text = newline == std::string::npos ? "" : rest.substr(newline + 1);

  const meridan::time_zone tz =
      zone_choice % 2 == 0 ? meridan::utc_time_zone()
                           : meridan::fixed_time_zone(meridan::seconds((zone_choice - 128) * 450));

  meridan::time_point<meridan::seconds> sec;
  femtoseconds fs;
  std::string err;
  if (meridan::detail::parse(pattern, text, tz, &sec, &fs, &err)) {
    if (fs.count() < 0 || fs.count() >= 1000000000000000) std::abort();
    const char kFull[] = "%Y-%m-%d%ET%H:%M:%E*S%E*z";
    const std::string again = meridan::detail::format(kFull, sec, fs, tz);
    meridan::time_point<meridan::seconds> sec2;
    femtoseconds fs2;
    if (!meridan::detail::parse(kFull, again, tz, &sec2, &fs2, &err) || sec2 != sec || fs2 != fs) {
      std::abort();
    }
    (void)meridan::detail::format(pattern, sec, fs, tz);
  } else {
    if (err != "Failed to parse input" && err != "Illegal trailing data in input string" &&
        err != "Out-of-range field") {
      std::abort();
    }
    std::int64_t t = 0;
    std::memcpy(&t, rest.data(), rest.size() < sizeof t ? rest.size() : sizeof t);
    (void)meridan::detail::format(
        pattern, meridan::time_point<meridan::seconds>(meridan::seconds(t)), femtoseconds(0), tz);
  }
  return 0;
}
