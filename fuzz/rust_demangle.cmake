zelk_fuzzer(NAME rust_demangle_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rust_demangle_fuzzer.cc
  LINKS zelk::demangle_rust zelk::decode_rust_punycode)
