// LOG: streaming log statements.
//
//   LOG(INFO) << "served " << n << " requests";
//   LOG(ERROR) << "cannot open " << path;
//   LOG_IF(WARNING, queue.size() > 100) << "queue is long";
//   PLOG(ERROR) << "read failed";            // appends ": <strerror> [errno]"
//   LOG(LEVEL(severity)) << "run-time severity";
//   LOG_EVERY_N(INFO, 1000) << "a thousand more";
//   LOG_FIRST_N(WARNING, 3) << "only three times";
//   LOG_EVERY_POW_2(INFO) << "1st, 2nd, 4th, 8th, ... time";
//   LOG_EVERY_N_SEC(INFO, 10) << "at most every ten seconds";
//   DLOG(INFO) << "debug builds only";
//   VLOG(2) << "when --v >= 2 or --vmodule gives this file 2";
//   LOG(FATAL) << "cannot happen";           // logs, dumps the stack, aborts
//   LOG(QFATAL) << "bad usage";              // no stack; _exit(1)
//   LOG(DFATAL) << "FATAL in debug builds, ERROR otherwise";
//
// Severities: INFO, WARNING, ERROR, FATAL, QFATAL, DFATAL, LEVEL(x).  Each
// statement evaluates its operands once, and not at all when it does not
// log.  Modifiers go before the values:
//
//   LOG(INFO).AtLocation("other.cc", 12).NoPrefix().ToSinkOnly(&sink) << x;
//
// A user type is streamed through its operator<<(std::ostream&, const T&),
// or through ZelkStringify(Sink&, const T&) when it has one.  Messages below
// ZELK_MIN_LOG_LEVEL (a compile-time number, 0 to 3) are compiled out;
// messages below MinLogLevel() (zelk/log/globals.h) are dropped at run time.
// Call zelk::InitializeLog() (zelk/log/initialize.h) early in main.

#ifndef ZELK_LOG_LOG_H_
#define ZELK_LOG_LOG_H_

#include "zelk/log/internal/log_impl.h"
#include "zelk/log/vlog_is_on.h"

#define LOG(severity) ZELK_LOG_INTERNAL_LOG_IF_IMPL(severity, true, )
#define LOG_IF(severity, condition) ZELK_LOG_INTERNAL_LOG_IF_IMPL(severity, condition, )
#define PLOG(severity) ZELK_LOG_INTERNAL_LOG_IF_IMPL(severity, true, .WithPerror())
#define PLOG_IF(severity, condition) \
  ZELK_LOG_INTERNAL_LOG_IF_IMPL(severity, condition, .WithPerror())

#define LOG_EVERY_N(severity, n) ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, true, , EveryN, n)
#define LOG_FIRST_N(severity, n) ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, true, , FirstN, n)
#define LOG_EVERY_POW_2(severity) ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, true, , EveryPow2)
#define LOG_EVERY_N_SEC(severity, n_seconds) \
  ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, true, , EveryNSec, n_seconds)

#define LOG_IF_EVERY_N(severity, condition, n) \
  ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, condition, , EveryN, n)
#define LOG_IF_FIRST_N(severity, condition, n) \
  ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, condition, , FirstN, n)
#define LOG_IF_EVERY_POW_2(severity, condition) \
  ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, condition, , EveryPow2)
#define LOG_IF_EVERY_N_SEC(severity, condition, n_seconds) \
  ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, condition, , EveryNSec, n_seconds)

#define PLOG_EVERY_N(severity, n) \
  ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, true, .WithPerror(), EveryN, n)
#define PLOG_FIRST_N(severity, n) \
  ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, true, .WithPerror(), FirstN, n)
#define PLOG_EVERY_POW_2(severity) \
  ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, true, .WithPerror(), EveryPow2)
#define PLOG_EVERY_N_SEC(severity, n_seconds) \
  ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, true, .WithPerror(), EveryNSec, n_seconds)

// Verbose logging: INFO with a verbosity, on when VLOG_IS_ON(verbose_level)
// (zelk/log/vlog_is_on.h).  The level is evaluated once.
#define VLOG(verbose_level)                                                                    \
  for (int zelk_log_internal_vlevel = (verbose_level), zelk_log_internal_vlog_once = 1;        \
       zelk_log_internal_vlog_once; zelk_log_internal_vlog_once = 0)                           \
  ZELK_LOG_INTERNAL_LOG_IF_IMPL(INFO,                                                          \
                                ZELK_LOG_INTERNAL_VLOG_SITE_ENABLED(zelk_log_internal_vlevel), \
                                .WithVerbosity(zelk_log_internal_vlevel))
#ifndef NDEBUG
#define DVLOG(verbose_level) VLOG(verbose_level)
#else
#define DVLOG(verbose_level) LOG_IF(INFO, false).WithVerbosity(verbose_level)
#endif

// Debug-only statements: in NDEBUG builds they compile (so their operands
// stay checked) but never run.
#ifndef NDEBUG
#define ZELK_LOG_INTERNAL_DLOG_ENABLED true
#else
#define ZELK_LOG_INTERNAL_DLOG_ENABLED false
#endif
#define DLOG(severity) ZELK_LOG_INTERNAL_LOG_IF_IMPL(severity, ZELK_LOG_INTERNAL_DLOG_ENABLED, )
#define DLOG_IF(severity, condition) \
  ZELK_LOG_INTERNAL_LOG_IF_IMPL(severity, ZELK_LOG_INTERNAL_DLOG_ENABLED && (condition), )
#define DLOG_EVERY_N(severity, n) \
  ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, ZELK_LOG_INTERNAL_DLOG_ENABLED, , EveryN, n)
#define DLOG_FIRST_N(severity, n) \
  ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, ZELK_LOG_INTERNAL_DLOG_ENABLED, , FirstN, n)
#define DLOG_EVERY_POW_2(severity) \
  ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, ZELK_LOG_INTERNAL_DLOG_ENABLED, , EveryPow2)
#define DLOG_EVERY_N_SEC(severity, n_seconds)                                                \
  ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, ZELK_LOG_INTERNAL_DLOG_ENABLED, , EveryNSec, \
                                      n_seconds)

#endif  // ZELK_LOG_LOG_H_
