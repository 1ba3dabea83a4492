# Verbose-logging configuration (zelk_vlog_config_internal) with its glob
# matcher (zelk_log_internal_fnmatch), and the null text for character
# pointers (zelk_log_internal_nullguard).
zelk_library(NAME log_internal_fnmatch
  SOURCES internal/fnmatch.cc
  HEADERS internal/fnmatch.h)

zelk_library(NAME log_internal_nullguard
  SOURCES internal/nullguard.cc
  HEADERS internal/nullguard.h)

zelk_library(NAME vlog_config_internal
  SOURCES internal/vlog_config.cc
  HEADERS internal/vlog_config.h
  DEPS strings synchronization base log_internal_fnmatch)

zelk_test(NAME log_fnmatch_test SOURCES internal/fnmatch_test.cc
  LINKS zelk::log_internal_fnmatch)
zelk_test(NAME log_vlog_config_test SOURCES internal/vlog_config_test.cc
  LINKS zelk::vlog_config_internal)
zelk_test(NAME log_vlog_config_concurrent_test
  SOURCES internal/vlog_config_concurrent_test.cc
  LINKS zelk::vlog_config_internal CONCURRENT)
zelk_test(NAME log_nullguard_test SOURCES internal/nullguard_test.cc
  LINKS zelk::log_internal_nullguard)

# Failure texts of the comparison and string checks.
zelk_library(NAME log_internal_check_op
  SOURCES internal/check_op.cc
  HEADERS internal/check_op.h
  DEPS strings leak_check log_internal_nullguard)
zelk_test(NAME log_check_op_test SOURCES internal/check_op_test.cc
  LINKS zelk::log_internal_check_op)

# DieBecauseNull (zelk_die_if_null), and the CHECK and DIE_IF_NULL macros
# on top of the log message.
zelk_library(NAME die_if_null
  SOURCES die_if_null.cc
  HEADERS die_if_null.h check.h internal/check_impl.h
  DEPS strings log_internal_message
  INTERFACE_DEPS log_internal_check_op)
zelk_test(NAME log_check_test SOURCES check_test.cc
  LINKS zelk::die_if_null zelk::log_internal_check_op zelk::log_globals
        zelk::log_internal_globals zelk::log_internal_log_sink_set zelk::log_sink
        zelk::log_entry)
zelk_test(NAME log_check_debug_test SOURCES check_debug_test.cc
  LINKS zelk::die_if_null zelk::log_internal_check_op)
