# zelk_time: Duration, Time, the real-time clock and sleeping.
zelk_library(NAME time
  SOURCES
    clock.cc
    duration.cc
    duration_text.cc
    time.cc
    internal/get_current_time_posix.inc
  HEADERS
    clock.h
    duration.h
    time.h
  DEPS strings int128 raw_logging_internal)

zelk_test(NAME duration_test SOURCES duration_test.cc duration_oracle_test.cc LINKS zelk::time)
zelk_test(NAME duration_text_test SOURCES duration_text_test.cc LINKS zelk::time)
zelk_test(NAME time_test SOURCES time_test.cc clock_test.cc LINKS zelk::time)
zelk_test(NAME sleep_hook_test SOURCES sleep_hook_test.cc LINKS zelk::time)
