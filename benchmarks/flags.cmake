# Flags: GetFlag against a std::atomic load and a shared_mutex-guarded copy;
# parsing 10,000 arguments over 1,000 flags against getopt_long and, when
# installed, Boost.Program_options (libboost-program-options-dev) and CLI11
# (libcli11-dev).
zelk_benchmark(NAME flags_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/flags_benchmark.cc
  LINKS zelk::flags_parse zelk::flags_internal zelk::flags_reflection zelk::flags_marshalling)
find_package(Boost 1.74 QUIET COMPONENTS program_options)
if(Boost_PROGRAM_OPTIONS_FOUND)
  target_link_libraries(flags_benchmark PRIVATE Boost::program_options)
  target_compile_definitions(flags_benchmark PRIVATE ZELK_BENCHMARK_HAVE_BOOST_PO=1)
endif()
# CLI11 is header-only: the benchmark includes it when the header is there.
