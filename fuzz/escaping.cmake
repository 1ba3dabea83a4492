# The fuzzers are built from the decoders' sources rather than linked against
# the shared libraries, so the code under test carries libFuzzer's coverage
# instrumentation.
if(TARGET zelk::strings)
  set(_zelk_strings_dir "${PROJECT_SOURCE_DIR}/zelk/strings")
  set(_zelk_escaping_sources
      ${_zelk_strings_dir}/ascii.cc
      ${_zelk_strings_dir}/escaping.cc
      ${_zelk_strings_dir}/numbers.cc
      ${_zelk_strings_dir}/internal/escaping.cc
      ${_zelk_strings_dir}/internal/utf8.cc)
  foreach(_name escaping_cunescape_fuzzer escaping_base64_fuzzer)
    zelk_fuzzer(NAME ${_name}
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_name}.cc ${_zelk_escaping_sources}
      LINKS zelk::int128 zelk::raw_logging_internal)
  endforeach()
endif()
