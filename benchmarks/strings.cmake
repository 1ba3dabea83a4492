# Number conversion, StrCat and StrSplit against the standard library, the C
# library and {fmt} (Debian libfmt-dev; skipped when missing).
zelk_benchmark(NAME strings_benchmark
  SOURCES strings_benchmark.cc
  LINKS zelk::strings)
find_package(fmt QUIET)
if(fmt_FOUND)
  target_link_libraries(strings_benchmark PRIVATE fmt::fmt)
  target_compile_definitions(strings_benchmark PRIVATE ZELK_BENCHMARK_HAVE_FMT=1)
endif()
