#include <iostream>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/log_severity.h"

int main() {
  std::cout << "consumer sees " << zelk::LogSeverity::kWarning << "\n";
  ZELK_RAW_LOG(INFO, "consumer raw log %d", 1);
  return 0;
}
