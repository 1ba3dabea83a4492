# Cord sampling: the sampling decision (zelk_cordz_functions), safe deletion
# of records under snapshots (zelk_cordz_handle), the records and their list
# (zelk_cordz_info) and iteration over them (zelk_cordz_sample_token).
zelk_library(NAME cordz_functions
  SOURCES internal/cordz_functions.cc
  HEADERS internal/cordz_functions.h
  DEPS exponential_biased)

zelk_library(NAME cordz_handle
  SOURCES internal/cordz_handle.cc
  HEADERS internal/cordz_handle.h
  DEPS synchronization)

zelk_test(NAME cordz_functions_test
  SOURCES internal/cordz_functions_test.cc
  LINKS zelk::cordz_functions CONCURRENT)
zelk_test(NAME cordz_handle_test
  SOURCES internal/cordz_handle_test.cc
  LINKS zelk::cordz_handle CONCURRENT)
