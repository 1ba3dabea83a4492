# The format parser, binder and conversions on arbitrary format strings.
zelk_fuzzer(NAME str_format_fuzzer
  SOURCES str_format_fuzzer.cc
  LINKS zelk::str_format_internal)
