// Built against an installed zelk by CI, as a user's program would be.
#include <iostream>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/log_severity.h"
#include "zelk/numeric/int128.h"

int main() {
  zelk::uint128 big = zelk::Uint128Max() / 10;
  std::cout << "consumer: " << zelk::LogSeverity::kWarning << " " << big << "\n";
  ZELK_RAW_LOG(INFO, "consumer raw log %d", 1);
  return big.ToString() == "34028236692093846346337460743176821145" ? 0 : 1;
}
