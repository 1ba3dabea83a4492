# Number parsing and the text functions of zelk_strings.
zelk_fuzzer(NAME strings_numbers_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/strings_numbers_fuzzer.cc
  LINKS zelk::strings)
zelk_fuzzer(NAME strings_text_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/strings_text_fuzzer.cc
  LINKS zelk::strings)
