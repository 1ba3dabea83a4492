# Time text: FormatTime/ParseTime and TimeZone::At against strftime/strptime
# and localtime_r (TZ set), {fmt}'s chrono formatting and, when installed,
# the date library's format/parse.
zelk_benchmark(NAME time_text_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/time_text_benchmark.cc
  LINKS zelk::time)
find_package(fmt CONFIG QUIET)
if(TARGET fmt::fmt)
  target_link_libraries(time_text_benchmark PRIVATE fmt::fmt)
  target_compile_definitions(time_text_benchmark PRIVATE ZELK_BENCHMARK_HAVE_FMT=1)
endif()
find_package(date CONFIG QUIET)
if(TARGET date::date-tz)
  target_link_libraries(time_text_benchmark PRIVATE date::date-tz)
  target_compile_definitions(time_text_benchmark PRIVATE ZELK_BENCHMARK_HAVE_DATE_TZ=1)
endif()
