# zelk::Hash against std::hash and XXH3 (when libxxhash is installed).
zelk_benchmark(NAME hash_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hash_benchmark.cc
  LINKS zelk::hash)
find_path(ZELK_XXHASH_INCLUDE_DIR xxhash.h)
find_library(ZELK_XXHASH_LIBRARY xxhash)
if(ZELK_XXHASH_INCLUDE_DIR AND ZELK_XXHASH_LIBRARY)
  target_include_directories(hash_benchmark PRIVATE ${ZELK_XXHASH_INCLUDE_DIR})
  target_link_libraries(hash_benchmark PRIVATE ${ZELK_XXHASH_LIBRARY})
  target_compile_definitions(hash_benchmark PRIVATE ZELK_BENCH_HAVE_XXHASH=1)
endif()
