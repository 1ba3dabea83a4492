# Logging: LOG(INFO) << int << string to a discarding sink and to a file,
# 1 and 8 threads, against spdlog (libspdlog-dev, when installed) and fprintf;
# a disabled VLOG against a branch; allocations per message.
zelk_benchmark(NAME log_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_benchmark.cc
  LINKS zelk::log_internal_message zelk::log_sink zelk::vlog_config_internal
        zelk::log_initialize)
find_package(spdlog QUIET)
if(spdlog_FOUND)
  target_link_libraries(log_benchmark PRIVATE spdlog::spdlog)
  target_compile_definitions(log_benchmark PRIVATE ZELK_BENCHMARK_HAVE_SPDLOG=1)
endif()
