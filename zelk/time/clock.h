// Reading the real-time clock and sleeping.
//
//   zelk::Time now = zelk::Now();
//   int64_t ns = zelk::GetCurrentTimeNanos();
//   zelk::SleepFor(zelk::Milliseconds(20));
//
// SleepFor goes through ZelkInternalSleepFor_lts_20250814, a weak function
// that a program may replace (for example to run tests with a fake clock).
// The default sleeps with nanosleep, resumes after signals and preserves
// errno; a zero or negative duration returns at once and InfiniteDuration()
// never returns.

#ifndef ZELK_TIME_CLOCK_H_
#define ZELK_TIME_CLOCK_H_

#include "zelk/base/config.h"
#include "zelk/time/time.h"

// The replaceable sleep.  A program defines a function of this name to
// replace the default.
extern "C" void ZELK_INTERNAL_C_SYMBOL(ZelkInternalSleepFor)(zelk::Duration duration);

ZELK_NAMESPACE_BEGIN

inline void SleepFor(Duration duration) { ZELK_INTERNAL_C_SYMBOL(ZelkInternalSleepFor)(duration); }

ZELK_NAMESPACE_END

#endif  // ZELK_TIME_CLOCK_H_
