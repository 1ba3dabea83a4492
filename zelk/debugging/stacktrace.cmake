# Stack-trace capture: GetStackTrace, GetStackFrames and the unwinder hook,
# and an unwinder on the unwind tables that programs may install.
zelk_library(NAME stacktrace
  SOURCES stacktrace.cc unwind_tables_unwinder.cc
  HEADERS stacktrace.h unwind_tables_unwinder.h internal/block_tail_call.h
  DEPS malloc_internal)
zelk_test(NAME stacktrace_test SOURCES stacktrace_test.cc LINKS zelk::stacktrace
  CONCURRENT)
zelk_test(NAME unwind_tables_unwinder_test SOURCES unwind_tables_unwinder_test.cc
  LINKS zelk::stacktrace)
