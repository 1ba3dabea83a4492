# Operation sequences on a Cord, compared with std::string.
zelk_fuzzer(NAME cord_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cord_fuzzer.cc
  LINKS zelk::cord)
