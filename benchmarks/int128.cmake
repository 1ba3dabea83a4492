zelk_benchmark(NAME int128_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/int128_benchmark.cc
  LINKS zelk::int128)
