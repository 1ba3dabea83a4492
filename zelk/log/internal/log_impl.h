// The machinery of the LOG statement macros (zelk/log/log.h).
//
// A statement expands to
//
//   switch (0) case 0: default:
//     !(enabled) ? (void)0
//                : Voidify() && LogMessage(file, line, severity).InternalStream()
//                                   << a << b;
//
// The streamed values bind tighter than &&, so Voidify::operator&& runs once,
// after the last value, and flushes the message; the message itself is
// destroyed at the end of the full expression.  The rate-limited forms wrap
// this in two one-shot for loops that hold the per-site state.  The switch
// makes a following `else` bind to the caller's own `if`.

#ifndef ZELK_LOG_INTERNAL_LOG_IMPL_H_
#define ZELK_LOG_INTERNAL_LOG_IMPL_H_

#include "zelk/base/config.h"
#include "zelk/base/log_severity.h"
#include "zelk/log/internal/conditions.h"
#include "zelk/log/internal/log_message.h"

// Statements below this level are compiled out (their operands are not
// evaluated).  0 INFO, 1 WARNING, 2 ERROR, 3 FATAL; LOG(FATAL) always ends
// the process.  LOG(LEVEL(x)) is checked at run time only.
#ifndef ZELK_MIN_LOG_LEVEL
#define ZELK_MIN_LOG_LEVEL 0
#endif

ZELK_NAMESPACE_BEGIN
namespace log_internal {

// Ends a statement: flushes the message streamed on its right.
class Voidify final {
 public:
  void operator&&(LogMessage& message) const { message.Flush(); }
};

// Ends a FATAL statement; never returns.
class VoidifyFatal final {
 public:
  [[noreturn]] void operator&&(LogMessage& message) const { message.FlushAndDie(); }
};

#ifdef NDEBUG
inline constexpr LogSeverity kLogDebugFatal = LogSeverity::kError;
#else
inline constexpr LogSeverity kLogDebugFatal = LogSeverity::kFatal;
#endif

}  // namespace log_internal
ZELK_NAMESPACE_END

#define ZELK_LOG_INTERNAL_ENABLED_INFO (ZELK_MIN_LOG_LEVEL <= 0)
#define ZELK_LOG_INTERNAL_ENABLED_WARNING (ZELK_MIN_LOG_LEVEL <= 1)
#define ZELK_LOG_INTERNAL_ENABLED_ERROR (ZELK_MIN_LOG_LEVEL <= 2)
#define ZELK_LOG_INTERNAL_ENABLED_FATAL true
#define ZELK_LOG_INTERNAL_ENABLED_QFATAL true
#define ZELK_LOG_INTERNAL_ENABLED_DFATAL (ZELK_MIN_LOG_LEVEL <= 2)
#define ZELK_LOG_INTERNAL_ENABLED_LEVEL(level) true

#define ZELK_LOG_INTERNAL_VOIDIFY_INFO ::zelk::log_internal::Voidify()
#define ZELK_LOG_INTERNAL_VOIDIFY_WARNING ::zelk::log_internal::Voidify()
#define ZELK_LOG_INTERNAL_VOIDIFY_ERROR ::zelk::log_internal::Voidify()
#define ZELK_LOG_INTERNAL_VOIDIFY_FATAL ::zelk::log_internal::VoidifyFatal()
#define ZELK_LOG_INTERNAL_VOIDIFY_QFATAL ::zelk::log_internal::VoidifyFatal()
#define ZELK_LOG_INTERNAL_VOIDIFY_DFATAL ::zelk::log_internal::Voidify()
#define ZELK_LOG_INTERNAL_VOIDIFY_LEVEL(level) ::zelk::log_internal::Voidify()

#define ZELK_LOG_INTERNAL_MESSAGE_INFO \
  ::zelk::log_internal::LogMessage(__FILE__, __LINE__, ::zelk::log_internal::LogMessage::InfoTag{})
#define ZELK_LOG_INTERNAL_MESSAGE_WARNING              \
  ::zelk::log_internal::LogMessage(__FILE__, __LINE__, \
                                   ::zelk::log_internal::LogMessage::WarningTag{})
#define ZELK_LOG_INTERNAL_MESSAGE_ERROR \
  ::zelk::log_internal::LogMessage(__FILE__, __LINE__, ::zelk::log_internal::LogMessage::ErrorTag{})
#define ZELK_LOG_INTERNAL_MESSAGE_FATAL ::zelk::log_internal::LogMessageFatal(__FILE__, __LINE__)
#define ZELK_LOG_INTERNAL_MESSAGE_QFATAL \
  ::zelk::log_internal::LogMessageQuietlyFatal(__FILE__, __LINE__)
#define ZELK_LOG_INTERNAL_MESSAGE_DFATAL \
  ::zelk::log_internal::LogMessage(__FILE__, __LINE__, ::zelk::log_internal::kLogDebugFatal)
#define ZELK_LOG_INTERNAL_MESSAGE_LEVEL(level) \
  ::zelk::log_internal::LogMessage(__FILE__, __LINE__, static_cast<::zelk::LogSeverity>(level))

#define ZELK_LOG_INTERNAL_STATELESS_CONDITION(condition) \
  switch (0)                                             \
  case 0:                                                \
  default:                                               \
    !(condition) ? (void)0:

// The per-site state lives in a static in the second loop's initialiser.
#define ZELK_LOG_INTERNAL_STATEFUL_CONDITION(condition, kind, ...)                   \
  for (bool zelk_log_internal_do_log(condition); zelk_log_internal_do_log;           \
       zelk_log_internal_do_log = false)                                             \
    for (static ::zelk::log_internal::Log##kind##State zelk_log_internal_state;      \
         zelk_log_internal_do_log && zelk_log_internal_state.ShouldLog(__VA_ARGS__); \
         zelk_log_internal_do_log = false)                                           \
  ZELK_LOG_INTERNAL_STATELESS_CONDITION(true)

#define ZELK_LOG_INTERNAL_STATEMENT(severity, modifiers)                                \
  ZELK_LOG_INTERNAL_VOIDIFY_##severity&& ZELK_LOG_INTERNAL_MESSAGE_##severity modifiers \
      .InternalStream()

#define ZELK_LOG_INTERNAL_LOG_IF_IMPL(severity, condition, modifiers)                        \
  ZELK_LOG_INTERNAL_STATELESS_CONDITION(ZELK_LOG_INTERNAL_ENABLED_##severity && (condition)) \
  ZELK_LOG_INTERNAL_STATEMENT(severity, modifiers)

#define ZELK_LOG_INTERNAL_LOG_STATEFUL_IMPL(severity, condition, modifiers, kind, ...)            \
  ZELK_LOG_INTERNAL_STATEFUL_CONDITION(ZELK_LOG_INTERNAL_ENABLED_##severity && (condition), kind, \
                                       __VA_ARGS__)                                               \
  ZELK_LOG_INTERNAL_STATEMENT(severity, modifiers)

#endif  // ZELK_LOG_INTERNAL_LOG_IMPL_H_
