zelk_benchmark(NAME crc_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/crc_benchmark.cc
  LINKS zelk::crc32c)
find_path(ZELK_BOOST_CRC_INCLUDE_DIR boost/crc.hpp)
if(ZELK_BOOST_CRC_INCLUDE_DIR)
  target_include_directories(crc_benchmark PRIVATE ${ZELK_BOOST_CRC_INCLUDE_DIR})
  target_compile_definitions(crc_benchmark PRIVATE ZELK_BENCH_HAVE_BOOST_CRC=1)
endif()
include(${PROJECT_SOURCE_DIR}/cmake/ZelkIsal.cmake)
zelk_use_isal(crc_benchmark ZELK_BENCH_HAVE_ISAL)
