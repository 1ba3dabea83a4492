zelk_benchmark(NAME escaping_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/escaping_benchmark.cc
  LINKS zelk::strings)
