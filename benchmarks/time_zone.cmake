# Zone lookups: ours against glibc (localtime_r/mktime with TZ set) and, when
# installed, Howard Hinnant's date library (libhowardhinnant-date-dev).
zelk_benchmark(NAME time_zone_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/time_zone_benchmark.cc
  LINKS zelk::time_zone zelk::civil_time)
find_package(date CONFIG QUIET)
if(TARGET date::date-tz)
  target_link_libraries(time_zone_benchmark PRIVATE date::date-tz)
  target_compile_definitions(time_zone_benchmark PRIVATE ZELK_BENCHMARK_HAVE_DATE_TZ=1)
endif()
