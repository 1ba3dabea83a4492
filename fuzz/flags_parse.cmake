# Command-line parsing: bytes split into a flag file and argv.
zelk_fuzzer(NAME flags_parse_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/flags_parse_fuzzer.cc
  LINKS zelk::flags_parse)
