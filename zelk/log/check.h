// CHECK: assertions that stay in release builds and end the process with a
// FATAL log message when they fail.
//
//   CHECK(fd >= 0) << "cannot open " << path;
//   CHECK_EQ(got, want);          // "Check failed: got == want (3 vs. 4) "
//   CHECK_STREQ(name, "main");    // compares the texts, not the pointers
//   PCHECK(write(fd, p, n) >= 0); // appends ": <strerror> [errno]"
//   QCHECK(argc > 1) << "usage";  // no stack trace; _exit(1)
//   DCHECK_LT(i, n);              // debug builds only
//
// Every form takes streamed text after it, evaluates each operand exactly
// once, and evaluates the streamed values only when the check fails.  The
// comparison forms print both values (characters quoted, bool as 1/0, null
// pointers as "(null)", types through ZelkStringify or operator<<, others as
// "UNPRINTABLE").  The D forms compile their operands in NDEBUG builds but
// never evaluate them.
//
// Forms: CHECK, QCHECK, PCHECK, DCHECK; CHECK_EQ, _NE, _LT, _LE, _GT, _GE
// with their QCHECK_ and DCHECK_ twins; CHECK_STREQ, _STRNE, _STRCASEEQ,
// _STRCASENE (ASCII case), also with Q and D forms.

#ifndef ZELK_LOG_CHECK_H_
#define ZELK_LOG_CHECK_H_

#include "zelk/log/internal/check_impl.h"

#define CHECK(condition) ZELK_LOG_INTERNAL_CHECK_IMPL((condition), #condition)
#define QCHECK(condition) ZELK_LOG_INTERNAL_QCHECK_IMPL((condition), #condition)
#define PCHECK(condition) ZELK_LOG_INTERNAL_PCHECK_IMPL((condition), #condition)
#define DCHECK(condition) ZELK_LOG_INTERNAL_DCHECK_IMPL((condition), #condition)

#define CHECK_EQ(val1, val2) ZELK_LOG_INTERNAL_CHECK_OP(Check_EQ, ==, val1, val2)
#define CHECK_NE(val1, val2) ZELK_LOG_INTERNAL_CHECK_OP(Check_NE, !=, val1, val2)
#define CHECK_LE(val1, val2) ZELK_LOG_INTERNAL_CHECK_OP(Check_LE, <=, val1, val2)
#define CHECK_LT(val1, val2) ZELK_LOG_INTERNAL_CHECK_OP(Check_LT, <, val1, val2)
#define CHECK_GE(val1, val2) ZELK_LOG_INTERNAL_CHECK_OP(Check_GE, >=, val1, val2)
#define CHECK_GT(val1, val2) ZELK_LOG_INTERNAL_CHECK_OP(Check_GT, >, val1, val2)

#define QCHECK_EQ(val1, val2) ZELK_LOG_INTERNAL_QCHECK_OP(Check_EQ, ==, val1, val2)
#define QCHECK_NE(val1, val2) ZELK_LOG_INTERNAL_QCHECK_OP(Check_NE, !=, val1, val2)
#define QCHECK_LE(val1, val2) ZELK_LOG_INTERNAL_QCHECK_OP(Check_LE, <=, val1, val2)
#define QCHECK_LT(val1, val2) ZELK_LOG_INTERNAL_QCHECK_OP(Check_LT, <, val1, val2)
#define QCHECK_GE(val1, val2) ZELK_LOG_INTERNAL_QCHECK_OP(Check_GE, >=, val1, val2)
#define QCHECK_GT(val1, val2) ZELK_LOG_INTERNAL_QCHECK_OP(Check_GT, >, val1, val2)

#define DCHECK_EQ(val1, val2) ZELK_LOG_INTERNAL_DCHECK_OP(Check_EQ, ==, val1, val2)
#define DCHECK_NE(val1, val2) ZELK_LOG_INTERNAL_DCHECK_OP(Check_NE, !=, val1, val2)
#define DCHECK_LE(val1, val2) ZELK_LOG_INTERNAL_DCHECK_OP(Check_LE, <=, val1, val2)
#define DCHECK_LT(val1, val2) ZELK_LOG_INTERNAL_DCHECK_OP(Check_LT, <, val1, val2)
#define DCHECK_GE(val1, val2) ZELK_LOG_INTERNAL_DCHECK_OP(Check_GE, >=, val1, val2)
#define DCHECK_GT(val1, val2) ZELK_LOG_INTERNAL_DCHECK_OP(Check_GT, >, val1, val2)

#define CHECK_STREQ(s1, s2) ZELK_LOG_INTERNAL_CHECK_STROP(strcmp, ==, true, s1, s2)
#define CHECK_STRNE(s1, s2) ZELK_LOG_INTERNAL_CHECK_STROP(strcmp, !=, false, s1, s2)
#define CHECK_STRCASEEQ(s1, s2) ZELK_LOG_INTERNAL_CHECK_STROP(strcasecmp, ==, true, s1, s2)
#define CHECK_STRCASENE(s1, s2) ZELK_LOG_INTERNAL_CHECK_STROP(strcasecmp, !=, false, s1, s2)

#define QCHECK_STREQ(s1, s2) ZELK_LOG_INTERNAL_QCHECK_STROP(strcmp, ==, true, s1, s2)
#define QCHECK_STRNE(s1, s2) ZELK_LOG_INTERNAL_QCHECK_STROP(strcmp, !=, false, s1, s2)
#define QCHECK_STRCASEEQ(s1, s2) ZELK_LOG_INTERNAL_QCHECK_STROP(strcasecmp, ==, true, s1, s2)
#define QCHECK_STRCASENE(s1, s2) ZELK_LOG_INTERNAL_QCHECK_STROP(strcasecmp, !=, false, s1, s2)

#define DCHECK_STREQ(s1, s2) ZELK_LOG_INTERNAL_DCHECK_STROP(strcmp, ==, true, s1, s2)
#define DCHECK_STRNE(s1, s2) ZELK_LOG_INTERNAL_DCHECK_STROP(strcmp, !=, false, s1, s2)
#define DCHECK_STRCASEEQ(s1, s2) ZELK_LOG_INTERNAL_DCHECK_STROP(strcasecmp, ==, true, s1, s2)
#define DCHECK_STRCASENE(s1, s2) ZELK_LOG_INTERNAL_DCHECK_STROP(strcasecmp, !=, false, s1, s2)

#endif  // ZELK_LOG_CHECK_H_
