# Operation sequences on the hash tables, compared with std::unordered_map.
zelk_fuzzer(NAME hash_table_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hash_table_fuzzer.cc
  LINKS zelk::raw_hash_set)
