# Number conversion, concatenation, substitution, splitting, joining,
# replacement, matching and ASCII.  Other fragments add their sources to these
# two libraries with target_sources().

zelk_library(NAME strings_internal
  SOURCES
    internal/memutil.cc
    internal/utf8.cc
  HEADERS
    internal/memutil.h
    internal/resize_uninitialized.h
    internal/utf8.h
  DEPS raw_logging_internal)

zelk_library(NAME strings
  SOURCES
    ascii.cc
    match.cc
    numbers.cc
    str_cat.cc
    str_replace.cc
    str_split.cc
    substitute.cc
    internal/damerau_levenshtein_distance.cc
    internal/str_join_internal.cc
    internal/stringify_sink.cc
  HEADERS
    ascii.h
    match.h
    numbers.h
    str_cat.h
    str_join.h
    str_replace.h
    str_split.h
    string_view.h
    strip.h
    substitute.h
    internal/damerau_levenshtein_distance.h
    internal/str_join_internal.h
    internal/str_split_internal.h
    internal/stringify_sink.h
  DEPS int128 strings_internal raw_logging_internal)

zelk_test(NAME ascii_test SOURCES ascii_test.cc LINKS zelk::strings)
zelk_test(NAME numbers_test SOURCES numbers_test.cc LINKS zelk::strings)
zelk_test(NAME str_cat_test SOURCES str_cat_test.cc LINKS zelk::strings)
zelk_test(NAME substitute_test SOURCES substitute_test.cc LINKS zelk::strings)
zelk_test(NAME str_split_test SOURCES str_split_test.cc LINKS zelk::strings)
zelk_test(NAME str_join_replace_test SOURCES str_join_replace_test.cc LINKS zelk::strings)
zelk_test(NAME match_test SOURCES match_test.cc LINKS zelk::strings)
zelk_test(NAME utf8_test SOURCES internal/utf8_test.cc LINKS zelk::strings_internal)
