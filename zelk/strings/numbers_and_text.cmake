# Number conversion, concatenation, substitution, splitting, joining,
# replacement, matching and ASCII.  Other fragments add their sources to these
# two libraries with target_sources().

zelk_library(NAME strings_internal
  SOURCES
    internal/memutil.cc
  HEADERS
    internal/memutil.h
    internal/resize_uninitialized.h
  DEPS raw_logging_internal)

zelk_library(NAME strings
  SOURCES
    ascii.cc
    numbers.cc
    str_cat.cc
    internal/stringify_sink.cc
  HEADERS
    ascii.h
    numbers.h
    str_cat.h
    internal/stringify_sink.h
  DEPS int128 strings_internal raw_logging_internal)

zelk_test(NAME ascii_test SOURCES ascii_test.cc LINKS zelk::strings)
zelk_test(NAME numbers_test SOURCES numbers_test.cc LINKS zelk::strings)
zelk_test(NAME str_cat_test SOURCES str_cat_test.cc LINKS zelk::strings)
