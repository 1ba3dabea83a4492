# The zone engine's parsers: TZif data and POSIX-TZ rule strings.
zelk_fuzzer(NAME time_zone_tzif_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/time_zone_tzif_fuzzer.cc
  LINKS zelk::time_zone zelk::civil_time)
zelk_fuzzer(NAME time_zone_posix_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/time_zone_posix_fuzzer.cc
  LINKS zelk::time_zone)
