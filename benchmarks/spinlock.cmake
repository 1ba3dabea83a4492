zelk_benchmark(NAME spinlock_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/spinlock_benchmark.cc
  LINKS zelk::base)
