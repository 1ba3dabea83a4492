# Escaping and encodings (C escapes, Base64, hexadecimal, the string stream)
# and correctly rounded decimal-to-binary conversion (from_chars).  Adds to
# the two libraries declared in numbers_and_text.cmake.
target_sources(zelk_strings PRIVATE
  charconv.cc
  internal/charconv_bigint.cc
  internal/charconv_parse.cc
  internal/pow10_table.cc
  escaping.cc)
target_sources(zelk_strings_internal PRIVATE
  internal/escaping.cc
  internal/ostringstream.cc)
zelk_headers(HEADERS
  charconv.h
  escaping.h
  internal/c_unescape.h
  internal/escaping.h
  internal/ostringstream.h
  internal/charconv_bigint.h
  internal/charconv_parse.h
  internal/pow10_table.h)

zelk_test(NAME charconv_test
  SOURCES charconv_test.cc
  LINKS zelk::strings)
zelk_test(NAME charconv_internal_test
  SOURCES internal/charconv_bigint_test.cc internal/charconv_parse_test.cc
          internal/pow10_table_test.cc
  LINKS zelk::strings)
zelk_test(NAME escaping_test
  SOURCES escaping_test.cc internal/ostringstream_test.cc
  LINKS zelk::strings)

# Oracle tests whose expectations are generated while building: our escaped
# text compiled back by the compiler, and Python's base64 and hex.
if(ZELK_BUILD_TESTS)
  add_executable(escaping_literal_gen escaping_literal_gen.cc)
  zelk_apply_warnings(escaping_literal_gen)
  target_link_libraries(escaping_literal_gen PRIVATE zelk::strings)
  set(_zelk_literals "${CMAKE_CURRENT_BINARY_DIR}/cescape_literals.inc")
  add_custom_command(OUTPUT "${_zelk_literals}"
    COMMAND escaping_literal_gen "${_zelk_literals}"
    DEPENDS escaping_literal_gen
    COMMENT "Escaping random bytes into string literals")
  zelk_test(NAME escaping_oracle_test
    SOURCES escaping_oracle_test.cc "${_zelk_literals}"
    LINKS zelk::strings)
  target_include_directories(escaping_oracle_test PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")
  # C++17 has no trigraphs; the literals may hold "??=" and must stay as is.
  target_compile_options(escaping_oracle_test PRIVATE -Wno-trigraphs)

  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(Python3_Interpreter_FOUND)
    set(_zelk_python_oracle "${CMAKE_CURRENT_BINARY_DIR}/base64_hex_oracle.inc")
    add_custom_command(OUTPUT "${_zelk_python_oracle}"
      COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/escaping_oracle_gen.py"
              "${_zelk_python_oracle}"
      DEPENDS escaping_oracle_gen.py
      COMMENT "Base64 and hex expectations from Python")
    target_sources(escaping_oracle_test PRIVATE "${_zelk_python_oracle}")
    target_compile_definitions(escaping_oracle_test PRIVATE ZELK_HAVE_PYTHON_ORACLE=1)
  endif()
endif()
