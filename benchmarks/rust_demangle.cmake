zelk_benchmark(NAME rust_demangle_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rust_demangle_benchmark.cc
  LINKS zelk::demangle_rust zelk::decode_rust_punycode)
