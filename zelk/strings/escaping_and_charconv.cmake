# Escaping and encodings (C escapes, Base64, hexadecimal, the string stream)
# and correctly rounded decimal-to-binary conversion (from_chars).  Adds to
# the two libraries declared in numbers_and_text.cmake.
if(TARGET zelk_strings AND TARGET zelk_strings_internal)
  target_sources(zelk_strings PRIVATE
    charconv.cc
    internal/charconv_bigint.cc
    internal/charconv_parse.cc
    internal/pow10_table.cc
    escaping.cc)
  target_sources(zelk_strings_internal PRIVATE
    internal/escaping.cc
    internal/ostringstream.cc)
  # CUnescape writes code points with the formatter's UTF-8 encoder; listing
  # it here as well is harmless (CMake drops duplicate sources).
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/internal/utf8.cc")
    target_sources(zelk_strings_internal PRIVATE internal/utf8.cc)
  endif()
  zelk_headers(HEADERS
    charconv.h
    escaping.h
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
endif()
