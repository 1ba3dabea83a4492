// Process-wide logging settings: the minimum level, the standard-error
// threshold, the prefix switch, the backtrace location and the Android tag.
//
//   zelk::SetMinLogLevel(zelk::LogSeverityAtLeast::kWarning);  // drop INFO
//   zelk::SetStderrThreshold(zelk::LogSeverityAtLeast::kInfo); // all to stderr
//   zelk::ScopedStderrThreshold all(zelk::LogSeverityAtLeast::kInfo);
//   zelk::SetLogBacktraceLocation("server.cc", 120);  // stack trace there
//
// Every setting is an atomic, read without locks.

#ifndef ZELK_LOG_GLOBALS_H_
#define ZELK_LOG_GLOBALS_H_

#include <string_view>

#include "zelk/base/config.h"
#include "zelk/base/log_severity.h"

ZELK_NAMESPACE_BEGIN

// Messages below this level are dropped (default INFO: none are).
LogSeverityAtLeast MinLogLevel();
void SetMinLogLevel(LogSeverityAtLeast severity);

// Messages at or above this level also go to standard error once logging is
// initialised (default ERROR).
LogSeverityAtLeast StderrThreshold();
void SetStderrThreshold(LogSeverityAtLeast severity);
inline void SetStderrThreshold(LogSeverity severity) {
  SetStderrThreshold(static_cast<LogSeverityAtLeast>(severity));
}

// Sets the threshold for its scope and restores the old one after.
class ScopedStderrThreshold final {
 public:
  explicit ScopedStderrThreshold(LogSeverityAtLeast severity);
  ScopedStderrThreshold(const ScopedStderrThreshold&) = delete;
  ScopedStderrThreshold& operator=(const ScopedStderrThreshold&) = delete;
  ~ScopedStderrThreshold();

 private:
  LogSeverityAtLeast saved_;
};

// Whether new messages carry the "I0102 03:04:05.678901 1234 file.cc:56] "
// prefix (default true).
bool ShouldPrependLogPrefix();
void EnableLogPrefix(bool on_off);

// Messages logged at this file base name and line carry a stack trace.
void SetLogBacktraceLocation(std::string_view file, int line);
void ClearLogBacktraceLocation();

// The tag of messages in the Android log (default "native").  May be set
// once per process, before logging starts; the text is copied.
void SetAndroidNativeTag(const char* tag);

namespace log_internal {

// Setters that do not call the globals listener (for the log flags).
void RawSetMinLogLevel(LogSeverityAtLeast severity);
void RawSetStderrThreshold(LogSeverityAtLeast severity);
void RawEnableLogPrefix(bool on_off);

// Sets the minimum level for its scope and restores the old one after.
class ScopedMinLogLevel final {
 public:
  explicit ScopedMinLogLevel(LogSeverityAtLeast severity);
  ScopedMinLogLevel(const ScopedMinLogLevel&) = delete;
  ScopedMinLogLevel& operator=(const ScopedMinLogLevel&) = delete;
  ~ScopedMinLogLevel();

 private:
  LogSeverityAtLeast saved_;
};

// True when a backtrace location is set and equals (file, line).
bool ShouldLogBacktraceAt(std::string_view file, int line);

const char* GetAndroidNativeTag();

// Called after SetMinLogLevel, SetStderrThreshold and EnableLogPrefix.  The
// first installation wins; later calls change nothing.
using LoggingGlobalsListener = void (*)();
void SetLoggingGlobalsListener(LoggingGlobalsListener listener);

}  // namespace log_internal
ZELK_NAMESPACE_END

#endif  // ZELK_LOG_GLOBALS_H_
