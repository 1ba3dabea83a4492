# zelk's random bits against std::mt19937_64, PCG (when libpcg-cpp-dev is
# installed) and the getrandom system call; zelk's distributions against the
# std:: ones over the same generator; the entropy pool under 8 threads.
zelk_benchmark(NAME random_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/random_benchmark.cc
  LINKS zelk::random_seed_sequences zelk::random_distributions)
find_path(ZELK_PCG_INCLUDE_DIR pcg_random.hpp)
if(ZELK_PCG_INCLUDE_DIR)
  target_include_directories(random_benchmark PRIVATE ${ZELK_PCG_INCLUDE_DIR})
  target_compile_definitions(random_benchmark PRIVATE ZELK_BENCH_HAVE_PCG=1)
endif()
