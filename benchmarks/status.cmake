# Status and StatusOr against std::error_code, Boost.Outcome's std_result
# (header-only, when Boost is installed) and a std::variant-based result:
# OK through several frames, an error with a message made and copied, and
# StatusOr<int> / StatusOr<std::string> returned on both paths.
zelk_benchmark(NAME status_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/status_benchmark.cc
  LINKS zelk::statusor)
find_path(ZELK_BOOST_OUTCOME_INCLUDE_DIR boost/outcome.hpp)
if(ZELK_BOOST_OUTCOME_INCLUDE_DIR)
  target_include_directories(status_benchmark PRIVATE ${ZELK_BOOST_OUTCOME_INCLUDE_DIR})
  target_compile_definitions(status_benchmark PRIVATE ZELK_BENCH_HAVE_BOOST_OUTCOME=1)
endif()
