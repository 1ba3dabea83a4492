zelk_benchmark(NAME demangle_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/demangle_benchmark.cc
  LINKS zelk::demangle_internal)
