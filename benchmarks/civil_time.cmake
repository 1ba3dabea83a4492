# Civil-time arithmetic: ours against the C++20 calendar types of
# std::chrono, which live in their own translation unit built as C++20.
zelk_benchmark(NAME civil_time_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/civil_time_benchmark.cc
          ${CMAKE_CURRENT_LIST_DIR}/civil_time_benchmark_chrono.cc
  LINKS zelk::civil_time)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/civil_time_benchmark_chrono.cc
  PROPERTIES COMPILE_OPTIONS "-std=c++20")
