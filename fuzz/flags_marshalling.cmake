# Flag value parsing for every built-in type.
zelk_fuzzer(NAME flags_marshalling_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/flags_marshalling_fuzzer.cc
  LINKS zelk::flags_marshalling)
