zelk_fuzzer(NAME charconv_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/charconv_fuzzer.cc
  LINKS zelk::strings)
