# A disabled VLOG site against a plain branch on a global.
zelk_benchmark(NAME vlog_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vlog_benchmark.cc
  LINKS zelk::log_internal_message zelk::vlog_config_internal)
