# The Rust symbol demangler, its Punycode decoder and UTF-8 encoder.
zelk_library(NAME utf8_for_code_point
  SOURCES internal/utf8_for_code_point.cc
  HEADERS internal/utf8_for_code_point.h)

zelk_library(NAME decode_rust_punycode
  SOURCES internal/decode_rust_punycode.cc
  HEADERS internal/decode_rust_punycode.h
  DEPS utf8_for_code_point)

zelk_library(NAME demangle_rust
  SOURCES internal/demangle_rust.cc
  HEADERS internal/demangle_rust.h
  DEPS decode_rust_punycode)

zelk_test(NAME utf8_for_code_point_test
  SOURCES internal/utf8_for_code_point_test.cc
  LINKS zelk::utf8_for_code_point)
zelk_test(NAME decode_rust_punycode_test
  SOURCES internal/decode_rust_punycode_test.cc
  LINKS zelk::decode_rust_punycode)
zelk_test(NAME demangle_rust_test
  SOURCES internal/demangle_rust_test.cc
  LINKS zelk::demangle_rust)
zelk_test(NAME demangle_rust_oracle_test
  SOURCES internal/demangle_rust_oracle_test.cc
  LINKS zelk::demangle_rust)
zelk_test(NAME demangle_rust_rustc_test
  SOURCES internal/demangle_rust_rustc_test.cc
  LINKS zelk::demangle_rust)
zelk_test(NAME demangle_rust_mutation_test
  SOURCES internal/demangle_rust_mutation_test.cc
  LINKS zelk::demangle_rust)
