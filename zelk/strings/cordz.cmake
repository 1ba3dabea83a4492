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

zelk_library(NAME cordz_info
  SOURCES internal/cordz_info.cc
  HEADERS
    internal/cordz_info.h
    internal/cordz_statistics.h
    internal/cordz_update_tracker.h
  DEPS time cord_internal synchronization base cordz_handle stacktrace)

zelk_test(NAME cordz_info_test
  SOURCES internal/cordz_info_test.cc
  LINKS zelk::cordz_info zelk::cordz_functions CONCURRENT)

zelk_library(NAME cordz_sample_token
  SOURCES internal/cordz_sample_token.cc
  HEADERS internal/cordz_sample_token.h
  DEPS cordz_info)

zelk_test(NAME cordz_sample_token_test
  SOURCES internal/cordz_sample_token_test.cc
  LINKS zelk::cordz_sample_token zelk::cordz_info zelk::cord_internal CONCURRENT)

zelk_test(NAME cordz_sampled_cord_test
  SOURCES internal/cordz_sampled_cord_test.cc
  LINKS zelk::cord zelk::cordz_sample_token zelk::cordz_info zelk::cordz_functions CONCURRENT)
