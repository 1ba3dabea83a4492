# Stack-trace capture: GetStackTrace, GetStackFrames and the unwinder hook.
zelk_library(NAME stacktrace
  SOURCES stacktrace.cc
  HEADERS stacktrace.h
  DEPS malloc_internal)
zelk_test(NAME stacktrace_test SOURCES stacktrace_test.cc LINKS zelk::stacktrace
  CONCURRENT)
