# The failure signal handler (zelk_failure_signal_handler).
zelk_library(NAME failure_signal_handler
  SOURCES failure_signal_handler.cc
  HEADERS failure_signal_handler.h
  DEPS base stacktrace examine_stack raw_logging_internal)
zelk_test(NAME failure_signal_handler_test SOURCES failure_signal_handler_test.cc
  LINKS zelk::failure_signal_handler zelk::stacktrace)
# The report, the dumps and the vDSO under a malloc that counts: none may
# allocate.
zelk_test(NAME debugging_no_heap_test SOURCES internal/no_heap_test.cc
  LINKS zelk::failure_signal_handler zelk::examine_stack zelk::stacktrace
        zelk::debugging_internal)
