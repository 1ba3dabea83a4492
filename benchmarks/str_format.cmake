# The format engine against snprintf, {fmt} (Debian libfmt-dev; skipped when
# missing) and std::to_chars.
zelk_benchmark(NAME str_format_benchmark
  SOURCES str_format_benchmark.cc
  LINKS zelk::str_format_internal)
find_package(fmt QUIET)
if(fmt_FOUND)
  target_link_libraries(str_format_benchmark PRIVATE fmt::fmt)
  target_compile_definitions(str_format_benchmark PRIVATE ZELK_BENCHMARK_HAVE_FMT=1)
endif()
