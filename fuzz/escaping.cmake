if(TARGET zelk::strings)
  zelk_fuzzer(NAME escaping_cunescape_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/escaping_cunescape_fuzzer.cc
    LINKS zelk::strings)
  zelk_fuzzer(NAME escaping_base64_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/escaping_base64_fuzzer.cc
    LINKS zelk::strings)
endif()
