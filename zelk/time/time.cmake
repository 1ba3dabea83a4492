# zelk_time: Duration, Time, the real-time clock and sleeping, the TimeZone
# handle, time text and the civil-time types.
zelk_library(NAME time
  SOURCES
    civil_time.cc
    clock.cc
    duration.cc
    duration_text.cc
    time.cc
    time_format.cc
    time_zone.cc
    internal/get_current_time_posix.inc
  HEADERS
    civil_time.h
    clock.h
    duration.h
    time.h
    time_zone.h
  DEPS time_zone strings int128 raw_logging_internal)

zelk_test(NAME duration_test SOURCES duration_test.cc duration_oracle_test.cc LINKS zelk::time)
zelk_test(NAME duration_text_test SOURCES duration_text_test.cc LINKS zelk::time)
zelk_test(NAME time_test SOURCES time_test.cc clock_test.cc LINKS zelk::time)
zelk_test(NAME sleep_hook_test SOURCES sleep_hook_test.cc LINKS zelk::time)
zelk_test(NAME time_zone_handle_test SOURCES time_zone_test.cc LINKS zelk::time)
zelk_test(NAME civil_time_text_test SOURCES civil_time_test.cc LINKS zelk::time)
zelk_test(NAME time_text_oracle_test SOURCES time_text_oracle_test.cc LINKS zelk::time)
