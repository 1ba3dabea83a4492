# The C++ (and, through it, Rust) symbol demangler.
zelk_fuzzer(NAME demangle_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/demangle_fuzzer.cc
  LINKS zelk::demangle_internal)
