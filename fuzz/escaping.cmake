foreach(_name escaping_cunescape_fuzzer escaping_base64_fuzzer)
  zelk_fuzzer(NAME ${_name}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_name}.cc
    LINKS zelk::strings)
endforeach()
