zelk_benchmark(NAME low_level_alloc_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/low_level_alloc_benchmark.cc
  LINKS zelk::malloc_internal)
