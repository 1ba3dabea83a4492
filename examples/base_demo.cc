/*
 * Registers a demo that prints severities, error texts and system information, and times four
 * threads contending for one spin lock. The threads share the lock, the counter and a once flag,
 * and all are joined before the results are read. It ends with a raw log line.
 */
#include <atomic>
#include <cerrno>
#include <iostream>
#include <thread>
#include <vector>

#include "demo.h"
#include "zelk/base/call_once.h"
#include "zelk/base/internal/cycleclock.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/internal/spinlock.h"
#include "zelk/base/internal/strerror.h"
#include "zelk/base/internal/sysinfo.h"
#include "zelk/base/log_severity.h"

ZELK_DEMO(base, "Base runtime: severities, raw logging, spin lock, once, system info") {
  std::cout << "severities:";
  for (auto s : zelk::LogSeverities()) std::cout << " " << s;
  std::cout << "\nthreshold: " << zelk::LogSeverityAtLeast::kWarning << "\n";

  namespace bi = zelk::base_internal;
  std::cout << "StrError(ENOENT): " << bi::StrError(ENOENT)
            << "\nStrError(100000): " << bi::StrError(100000) << "\n";

  bi::SpinLock lock(bi::kScheduleKernelOnly);
  zelk::once_flag once;
  std::atomic<int> once_runs{0};
  long counter = 0;
  const int64_t start = bi::CycleClock::Now();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      zelk::call_once(once, [&] { ++once_runs; });
      for (int i = 0; i < 100000; ++i) {
        // The holder releases the lock at the end of each iteration. counter is a plain long, so
        // this lock alone keeps the total at 4 x 100000 = 400000.
        bi::SpinLockHolder hold(&lock);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  // Ticks divided by ticks per second give seconds, then milliseconds; the span includes starting
  // and joining the threads.
  const double ms = (bi::CycleClock::Now() - start) / bi::CycleClock::Frequency() * 1e3;
  std::cout << "4 threads x 100000 spin-locked increments: " << counter << " (" << ms
            << " ms); call_once ran " << once_runs << " time(s)\n";
  // NominalCPUFrequency() answers 1.0 when the system does not say.
  const double hz = bi::NominalCPUFrequency();
  std::cout << "CPUs: " << bi::NumCPUs() << ", nominal frequency: ";
  if (hz > 1.0) {
    std::cout << hz << " Hz";
  } else {
    std::cout << "unknown";
  }
  std::cout << ", thread id: " << bi::GetCachedTID() << "\n";
  // Flushed so that this text comes out before the unbuffered standard error line.
  std::cout << "a raw log line goes to standard error:\n" << std::flush;
  ZELK_RAW_LOG(INFO, "hello from raw logging, %d + %d = %d", 2, 2, 4);
}
