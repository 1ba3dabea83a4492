# flat_hash_map against boost::unordered_flat_map (when its header is
# installed) and std::unordered_map: insert, find hit/miss, erase churn,
# iteration and memory, for uint64_t and std::string keys.
zelk_benchmark(NAME container_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/container_benchmark.cc
  LINKS zelk::raw_hash_set)
find_path(ZELK_BOOST_UNORDERED_INCLUDE_DIR boost/unordered/unordered_flat_map.hpp)
if(ZELK_BOOST_UNORDERED_INCLUDE_DIR)
  target_include_directories(container_benchmark PRIVATE ${ZELK_BOOST_UNORDERED_INCLUDE_DIR})
  target_compile_definitions(container_benchmark PRIVATE ZELK_BENCH_HAVE_BOOST_UNORDERED=1)
endif()
