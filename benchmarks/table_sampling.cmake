# What sampling costs tables that are not sampled: the same cases with the
# sampling checks compiled in (BM_<Case>_zelk, ZELK_OPTION_TABLE_SAMPLING=1
# in its own file, with its own table types) and compiled out
# (BM_<Case>_unsampled, the target configuration).
zelk_benchmark(NAME table_sampling_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/table_sampling_benchmark.cc
          ${CMAKE_CURRENT_LIST_DIR}/table_sampling_benchmark_unsampled.cc
  LINKS zelk::raw_hash_set)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/table_sampling_benchmark.cc
  PROPERTIES COMPILE_DEFINITIONS ZELK_OPTION_TABLE_SAMPLING=1)
