zelk_benchmark(NAME time_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/time_benchmark.cc
  LINKS zelk::time)
