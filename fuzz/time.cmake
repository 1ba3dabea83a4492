zelk_fuzzer(NAME duration_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/duration_fuzzer.cc
  LINKS zelk::time)
