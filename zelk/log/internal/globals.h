// Internal logging state: initialisation, the log time zone, stack-trace
// settings, the fatal switches, and the raw write to standard error.
//
//   if (log_internal::IsInitialized()) ... log_internal::TimeZone()->At(t) ...

#ifndef ZELK_LOG_INTERNAL_GLOBALS_H_
#define ZELK_LOG_INTERNAL_GLOBALS_H_

#include <string_view>

#include "zelk/base/config.h"
#include "zelk/base/log_severity.h"
#include "zelk/time/time_zone.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

// True once InitializeLog() has run.
bool IsInitialized();
void SetInitialized();

// Writes text to the C standard error stream with one fwrite; severity is
// not used.
void WriteToStderr(std::string_view message, LogSeverity severity);

// The zone of the civil times in log prefixes; null until InitializeLog().
// Setting it twice is fatal.
void SetTimeZone(const zelk::TimeZone& tz);
const zelk::TimeZone* TimeZone();

bool ShouldSymbolizeLogStackTrace();
void EnableSymbolizeLogStackTrace(bool on_off);

int MaxFramesInLogStackTrace();
void SetMaxFramesInLogStackTrace(int max_num_frames);

// Whether a FATAL message ends the process (tests may turn it off).
bool ExitOnDFatal();
void SetExitOnDFatal(bool on_off);

// Set just before a FATAL message aborts, so a failure signal handler can
// skip its own stack dump.  Returns the old value.
bool SuppressSigabortTrace();
bool SetSuppressSigabortTrace(bool on_off);

}  // namespace log_internal
ZELK_NAMESPACE_END

#endif  // ZELK_LOG_INTERNAL_GLOBALS_H_
