zelk_benchmark(NAME synchronization_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/synchronization_benchmark.cc
  LINKS zelk::synchronization)
