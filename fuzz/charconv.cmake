# The fuzzer is built from the parser's sources rather than linked against
# the shared library, so the code under test carries libFuzzer's coverage
# instrumentation.
if(TARGET zelk::strings)
  set(_zelk_strings_dir "${PROJECT_SOURCE_DIR}/zelk/strings")
  zelk_fuzzer(NAME charconv_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/charconv_fuzzer.cc
            ${_zelk_strings_dir}/ascii.cc
            ${_zelk_strings_dir}/charconv.cc
            ${_zelk_strings_dir}/internal/charconv_bigint.cc
            ${_zelk_strings_dir}/internal/charconv_parse.cc
            ${_zelk_strings_dir}/internal/pow10_table.cc
    LINKS zelk::int128)
endif()
