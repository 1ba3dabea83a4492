// Built against an installed zelk by CI, as a user's program would be.  It
// uses libraries that reach others only indirectly (zelk_strings links
// zelk_strings_internal), so it starts only if the installed libraries find
// each other, and civil-time output, which zelk::time_zone brings in.
#include <iostream>
#include <sstream>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/log_severity.h"
#include "zelk/numeric/int128.h"
#include "zelk/strings/str_cat.h"
#include "zelk/time/internal/meridan/time_zone.h"

int main() {
  namespace meridan = zelk::time_internal::meridan;
  zelk::uint128 big = zelk::Uint128Max() / 10;
  const auto utc =
      meridan::utc_time_zone().lookup(std::chrono::system_clock::from_time_t(1700000000));
  std::ostringstream civil;
  civil << utc.cs;
  const std::string line = zelk::StrCat("consumer: ", big.ToString(), " ", civil.str());
  std::cout << zelk::LogSeverity::kWarning << " " << line << "\n";
  ZELK_RAW_LOG(INFO, "consumer raw log %d", 1);
  return line == "consumer: 34028236692093846346337460743176821145 2023-11-14T22:13:20" ? 0 : 1;
}
