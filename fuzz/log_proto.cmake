zelk_fuzzer(NAME log_proto_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_proto_fuzzer.cc
  LINKS zelk::log_internal_proto)
