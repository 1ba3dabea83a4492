// The logging library's own flags.  In this library's configuration they are
// nameless and unregistered, so a program sets them through the flag API:
//
//   zelk::SetFlag(&FLAGS_stderrthreshold, 0);     // everything to stderr
//   zelk::SetFlag(&FLAGS_log_backtrace_at, std::string("server.cc:120"));
//   zelk::SetFlag(&FLAGS_vmodule, std::string("net*=2"));
//
// Linking zelk_log_flags ties them to the settings of zelk/log/globals.h:
// each flag change updates its setting, and SetMinLogLevel or
// EnableLogPrefix write back into minloglevel and log_prefix.

#ifndef ZELK_LOG_FLAGS_H_
#define ZELK_LOG_FLAGS_H_

#include <string>

#include "zelk/flags/declare.h"

// Messages at or above this severity (0 INFO ... 3 FATAL) also go to stderr.
ZELK_DECLARE_FLAG(int, stderrthreshold);
// Messages below this severity are dropped.
ZELK_DECLARE_FLAG(int, minloglevel);
// "file:line": messages logged there carry a stack trace.
ZELK_DECLARE_FLAG(std::string, log_backtrace_at);
// Whether lines start with the severity, time, thread, file and line.
ZELK_DECLARE_FLAG(bool, log_prefix);
// The global verbosity of VLOG.
ZELK_DECLARE_FLAG(int, v);
// Per-file verbosity: "pattern=level,pattern=level".
ZELK_DECLARE_FLAG(std::string, vmodule);

#endif  // ZELK_LOG_FLAGS_H_
