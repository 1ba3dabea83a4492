# Zone-aware time text: strftime-style parsing, and formatting of what parsed.
zelk_fuzzer(NAME time_zone_format_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/time_zone_format_fuzzer.cc
  LINKS zelk::time_zone zelk::civil_time)
