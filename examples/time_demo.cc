/*
 * Prints the results of duration arithmetic, parsing and conversion, mostly at the edges of the
 * range. It then times a short sleep with two clock readings and ends with a conversion to
 * timespec. Durations count quarter nanoseconds and become infinite outside their range, which
 * explains most of the unusual values.
 */
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>

#include "demo.h"
#include "zelk/time/clock.h"
#include "zelk/time/duration.h"
#include "zelk/time/time.h"

ZELK_DEMO(time, "Durations, instants and the clock") {
  const zelk::Duration timeout = zelk::Seconds(2) + zelk::Milliseconds(250);
  std::cout << "timeout " << timeout << " x 3 = " << timeout * 3 << ", / 7 = " << timeout / 7
            << ", in ms: " << zelk::ToInt64Milliseconds(timeout) << "\n";
  // INT64_MIN seconds is the lowest finite duration, so taking one more quarter nanosecond away
  // gives negative infinity.
  std::cout << "a quarter nanosecond: " << zelk::Nanoseconds(0.25)
            << "; INT64_MIN seconds: " << zelk::Seconds(INT64_MIN)
            << "; one tick past it: " << zelk::Seconds(INT64_MIN) - zelk::Nanoseconds(0.25) << "\n";
  zelk::Duration parsed;
  // The second text equals 1h30m despite its long fraction, the third is exactly one tick below
  // zero, and the last is rejected because a unit must directly follow its number.
  for (const char* text : {"1h30m", "1.5000000000000000h", "-0.25ns", "1 h"}) {
    const bool ok = zelk::ParseDuration(text, &parsed);
    std::cout << "ParseDuration(\"" << text << "\") -> "
              << (ok ? zelk::FormatDuration(parsed) : std::string("(rejected)")) << "\n";
  }
  // Floor rounds toward negative infinity, so -1.5ms becomes -2ms, where truncation would give
  // -1ms.
  std::cout << "-1ns * 1e300 = " << zelk::Nanoseconds(-1) * 1e300
            << ", 1h / 0 = " << zelk::Hours(1) / 0
            << ", 7s % 2s = " << zelk::Seconds(7) % zelk::Seconds(2) << ", floor(-1.5ms, 1ms) = "
            << zelk::Floor(zelk::Microseconds(-1500), zelk::Milliseconds(1)) << "\n";

  // Counting in hours keeps the value representable: 2^40 h is about 4e15 s, while 64-bit
  // nanoseconds end near 9.2e9 s.
  const auto far_future = std::chrono::time_point<std::chrono::system_clock, std::chrono::hours>(
      std::chrono::hours(int64_t{1} << 40));  // beyond system_clock's nanosecond range
  std::cout << "Nanoseconds(UINT64_MAX) = " << zelk::Nanoseconds(UINT64_MAX)
            << "; 2^40 h after the epoch: " << zelk::ToUnixSeconds(zelk::FromChrono(far_future))
            << " s\n";

  const zelk::Time start = zelk::Now();
  zelk::SleepFor(zelk::Milliseconds(5));
  const zelk::Duration slept = zelk::Now() - start;
  std::cout << "now: " << zelk::ToUnixSeconds(start) << " s since the Unix epoch ("
            << zelk::ToUniversal(start) << " in 100 ns units since 0001-01-01); slept "
            << zelk::Trunc(slept, zelk::Microseconds(1)) << "\n";
  // The value is above 2^31 - 1 = 2147483647, so it needs a tv_sec wider than 32 bits.
  const timespec ts = zelk::ToTimespec(zelk::FromUnixSeconds(int64_t{4102444800}));
  std::cout << "2100-01-01 as a timespec: tv_sec " << ts.tv_sec << " (" << sizeof(ts.tv_sec) * 8
            << "-bit time_t)\n";
}
