// The machinery of the CHECK macros (zelk/log/check.h).
//
// A condition check expands like a LOG(FATAL) statement behind a condition:
//
//   switch (0) case 0: default:
//     !PREDICT_FALSE(!(cond)) ? (void)0
//         : VoidifyFatal() && LogMessageFatal(file, line, "cond").InternalStream()
//                                 << streamed values;
//
// A comparison check holds its failure text in a loop condition, so the
// operands are evaluated once, before anything is streamed:
//
//   while (const char* failure = Check_EQImpl(a, b, "a == b"))
//     VoidifyFatal() && LogMessageFatal(file, line, failure).InternalStream()
//                           << streamed values;
//
// The loop body never returns, so it runs at most once.  Both shapes are a
// single statement: a following `else` binds to the caller's `if`.

#ifndef ZELK_LOG_INTERNAL_CHECK_IMPL_H_
#define ZELK_LOG_INTERNAL_CHECK_IMPL_H_

#include "zelk/base/attributes.h"
#include "zelk/log/internal/check_op.h"
#include "zelk/log/internal/log_impl.h"
#include "zelk/log/internal/log_message.h"

#define ZELK_LOG_INTERNAL_CHECK_WITH(message_class, condition, text)      \
  ZELK_LOG_INTERNAL_STATELESS_CONDITION(ZELK_PREDICT_FALSE(!(condition))) \
  ::zelk::log_internal::VoidifyFatal() &&                                 \
      ::zelk::log_internal::message_class(__FILE__, __LINE__, text)

#define ZELK_LOG_INTERNAL_CHECK_IMPL(condition, text) \
  ZELK_LOG_INTERNAL_CHECK_WITH(LogMessageFatal, condition, text).InternalStream()
#define ZELK_LOG_INTERNAL_QCHECK_IMPL(condition, text) \
  ZELK_LOG_INTERNAL_CHECK_WITH(LogMessageQuietlyFatal, condition, text).InternalStream()
#define ZELK_LOG_INTERNAL_PCHECK_IMPL(condition, text) \
  ZELK_LOG_INTERNAL_CHECK_WITH(LogMessageFatal, condition, text).WithPerror()

#define ZELK_LOG_INTERNAL_CHECK_OP_WITH(message_class, name, op, val1, val2)                   \
  while (const char* zelk_log_internal_check_failure = ::zelk::log_internal::name##Impl(       \
             ::zelk::log_internal::GetReferenceableValue(val1),                                \
             ::zelk::log_internal::GetReferenceableValue(val2), #val1 " " #op " " #val2))      \
  ::zelk::log_internal::VoidifyFatal() &&                                                      \
      ::zelk::log_internal::message_class(__FILE__, __LINE__, zelk_log_internal_check_failure) \
          .InternalStream()

#define ZELK_LOG_INTERNAL_CHECK_OP(name, op, val1, val2) \
  ZELK_LOG_INTERNAL_CHECK_OP_WITH(LogMessageFatal, name, op, val1, val2)
#define ZELK_LOG_INTERNAL_QCHECK_OP(name, op, val1, val2) \
  ZELK_LOG_INTERNAL_CHECK_OP_WITH(LogMessageQuietlyFatal, name, op, val1, val2)

#define ZELK_LOG_INTERNAL_CHECK_STROP_WITH(message_class, func, op, expected, s1, s2)            \
  while (const char* zelk_log_internal_check_failure =                                           \
             ::zelk::log_internal::Check##func##expected##Impl((s1), (s2), #s1 " " #op " " #s2)) \
  ::zelk::log_internal::VoidifyFatal() &&                                                        \
      ::zelk::log_internal::message_class(__FILE__, __LINE__, zelk_log_internal_check_failure)   \
          .InternalStream()

#define ZELK_LOG_INTERNAL_CHECK_STROP(func, op, expected, s1, s2) \
  ZELK_LOG_INTERNAL_CHECK_STROP_WITH(LogMessageFatal, func, op, expected, s1, s2)
#define ZELK_LOG_INTERNAL_QCHECK_STROP(func, op, expected, s1, s2) \
  ZELK_LOG_INTERNAL_CHECK_STROP_WITH(LogMessageQuietlyFatal, func, op, expected, s1, s2)

// The debug forms: full checks without NDEBUG; with it, the operands are
// compiled (so they stay valid code) inside a condition that is never true.
#ifndef NDEBUG
#define ZELK_LOG_INTERNAL_DCHECK_IMPL(condition, text) ZELK_LOG_INTERNAL_CHECK_IMPL(condition, text)
#define ZELK_LOG_INTERNAL_DCHECK_OP(name, op, val1, val2) \
  ZELK_LOG_INTERNAL_CHECK_OP(name, op, val1, val2)
#define ZELK_LOG_INTERNAL_DCHECK_STROP(func, op, expected, s1, s2) \
  ZELK_LOG_INTERNAL_CHECK_STROP(func, op, expected, s1, s2)
#else
#define ZELK_LOG_INTERNAL_DCHECK_IMPL(condition, text) \
  ZELK_LOG_INTERNAL_CHECK_IMPL(true || (condition), "true")
#define ZELK_LOG_INTERNAL_DCHECK_NOP(val1, val2)       \
  while (false && ((void)(val1), (void)(val2), false)) \
  ::zelk::log_internal::VoidifyFatal() &&              \
      ::zelk::log_internal::LogMessageFatal(__FILE__, __LINE__, "").InternalStream()
#define ZELK_LOG_INTERNAL_DCHECK_OP(name, op, val1, val2) ZELK_LOG_INTERNAL_DCHECK_NOP(val1, val2)
#define ZELK_LOG_INTERNAL_DCHECK_STROP(func, op, expected, s1, s2) \
  ZELK_LOG_INTERNAL_DCHECK_NOP(s1, s2)
#endif

#endif  // ZELK_LOG_INTERNAL_CHECK_IMPL_H_
