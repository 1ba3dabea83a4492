# The C++ symbol demangler.  Symbols mangled by Rust go to the Rust
# demangler (zelk_demangle_rust, from rust_demangle.cmake).
zelk_library(NAME demangle_internal
  SOURCES
    internal/demangle.cc
    internal/demangle_tables.cc
  HEADERS
    internal/demangle.h
    internal/demangle_tables.h
  DEPS demangle_rust)

zelk_test(NAME demangle_test
  SOURCES internal/demangle_test.cc
  LINKS zelk::demangle_internal)
zelk_test(NAME demangle_oracle_test
  SOURCES internal/demangle_oracle_test.cc
  LINKS zelk::demangle_internal)
