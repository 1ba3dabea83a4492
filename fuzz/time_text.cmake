# Time text for Time values and civil times: ParseTime and ParseCivilTime.
zelk_fuzzer(NAME time_text_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/time_text_fuzzer.cc
  LINKS zelk::time)
