# Cord against std::string (and g++'s __gnu_cxx::crope where it exists) for
# small appends, middle Subcord, copy and chunk iteration.
zelk_benchmark(NAME cord_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cord_benchmark.cc
  LINKS zelk::cord)
