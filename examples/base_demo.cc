#include <iostream>

#include "demo.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/log_severity.h"

ZELK_DEMO(base, "Base runtime: severities and raw logging") {
  std::cout << "severities:";
  for (auto s : zelk::LogSeverities()) std::cout << " " << s;
  std::cout << "\nthreshold: " << zelk::LogSeverityAtLeast::kWarning << "\n";
  std::cout << "a raw log line goes to standard error:\n" << std::flush;
  ZELK_RAW_LOG(INFO, "hello from raw logging, %d + %d = %d", 2, 2, 4);
}
