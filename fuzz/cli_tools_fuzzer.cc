// The tools' parsers on arbitrary bytes.  A sum line that parses must print
// back (SumLine) to a line that parses to the same checksum and name; a
// civil time that parses must have its fields in range; an instant that
// parses must print in UTC and parse back to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/crc32c_tool.h"
#include "cli/tz_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  zelk::crc32c_t crc;
  std::string name;
  if (zelk_cli::ParseSumLine(text, &crc, &name)) {
    zelk::crc32c_t crc2;
    std::string name2;
    if (!zelk_cli::ParseSumLine(zelk_cli::SumLine(crc, name), &crc2, &name2) || crc2 != crc ||
        name2 != name) {
      std::abort();
    }
  }

  zelk::CivilSecond cs;
  if (zelk_cli::ParseCivil(text, &cs)) {
    if (cs.month() < 1 || cs.month() > 12 || cs.day() < 1 || cs.day() > 31 || cs.hour() > 23 ||
        cs.minute() > 59 || cs.second() > 59) {
      std::abort();
    }
  }

  zelk::Time t;
  std::string error;
  if (zelk_cli::ParseInstant(text, &t, &error)) {
    const std::string utc = zelk_cli::FormatUtc(t);
    zelk::Time back;
    if (t != zelk::InfiniteFuture() && t != zelk::InfinitePast() &&
        (!zelk_cli::ParseInstant(utc, &back, &error) || back != t)) {
      std::abort();
    }
  }
  return 0;
}
