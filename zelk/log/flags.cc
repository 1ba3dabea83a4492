// The six log flags and their ties to the log settings.  The globals
// listener is registered first, during this file's static initialisation;
// each flag's update callback then runs once as the flag is defined, so the
// settings take the flags' values as soon as the library is loaded.  Flag
// callbacks use the raw setters, so a flag change never re-enters the
// listener.
#include "zelk/log/flags.h"

#include <string>
#include <string_view>

#include "zelk/base/log_severity.h"
#include "zelk/flags/flag.h"
#include "zelk/log/globals.h"
#include "zelk/log/internal/vlog_config.h"
#include "zelk/strings/numbers.h"

namespace {

void SyncLoggingFlags();

const bool kListenerRegistered = [] {
  zelk::log_internal::SetLoggingGlobalsListener(&SyncLoggingFlags);
  return true;
}();

}  // namespace

ZELK_FLAGS_INTERNAL_OWN_FLAG(int, stderrthreshold, 2,
                             "Log messages at or above this threshold level "
                             "are copied to stderr.")
    .OnUpdate([] {
      zelk::log_internal::RawSetStderrThreshold(
          static_cast<zelk::LogSeverityAtLeast>(zelk::GetFlag(FLAGS_stderrthreshold)));
    });

ZELK_FLAGS_INTERNAL_OWN_FLAG(int, minloglevel, 0,
                             "Messages logged at a lower level than this "
                             "don't actually get logged anywhere")
    .OnUpdate([] {
      zelk::log_internal::RawSetMinLogLevel(
          static_cast<zelk::LogSeverityAtLeast>(zelk::GetFlag(FLAGS_minloglevel)));
    });

ZELK_FLAGS_INTERNAL_OWN_FLAG(std::string, log_backtrace_at, "",
                             "Emit a backtrace when logging at file:linenum.")
    .OnUpdate([] {
      const std::string location = zelk::GetFlag(FLAGS_log_backtrace_at);
      const size_t colon = location.rfind(':');
      int line = 0;
      if (location.empty() || colon == std::string::npos ||
          !zelk::SimpleAtoi(std::string_view(location).substr(colon + 1), &line)) {
        zelk::ClearLogBacktraceLocation();
        return;
      }
      zelk::SetLogBacktraceLocation(std::string_view(location).substr(0, colon), line);
    });

ZELK_FLAGS_INTERNAL_OWN_FLAG(bool, log_prefix, true,
                             "Prepend the log prefix to the start of each log "
                             "line")
    .OnUpdate([] { zelk::log_internal::RawEnableLogPrefix(zelk::GetFlag(FLAGS_log_prefix)); });

ZELK_FLAGS_INTERNAL_OWN_FLAG(int, v, 0,
                             "Show all VLOG(m) messages for m <= this. "
                             "Overridable by --vmodule.")
    .OnUpdate([] { zelk::log_internal::UpdateGlobalVLogLevel(zelk::GetFlag(FLAGS_v)); });

ZELK_FLAGS_INTERNAL_OWN_FLAG(std::string, vmodule, "",
                             "per-module log verbosity level. Argument is a "
                             "comma-separated list of <module name>=<log "
                             "level>.")
    .OnUpdate([] { zelk::log_internal::UpdateVModule(zelk::GetFlag(FLAGS_vmodule)); });

namespace {

void SyncLoggingFlags() {
  (void)kListenerRegistered;
  zelk::SetFlag(&FLAGS_minloglevel, static_cast<int>(zelk::MinLogLevel()));
  zelk::SetFlag(&FLAGS_log_prefix, zelk::ShouldPrependLogPrefix());
}

}  // namespace
