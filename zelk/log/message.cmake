# The message pipeline half of logging.

# Wire format and the structured field encoder.
zelk_library(NAME log_internal_proto
  SOURCES internal/proto.cc
  HEADERS internal/proto.h)
zelk_library(NAME log_internal_structured_proto
  SOURCES internal/structured_proto.cc
  HEADERS internal/structured_proto.h
  DEPS log_internal_proto)
zelk_library(NAME log_entry
  SOURCES log_entry.cc
  HEADERS log_entry.h
  DEPS strings time log_internal_proto log_severity)

zelk_test(NAME log_proto_test SOURCES internal/proto_test.cc
  LINKS zelk::log_internal_proto zelk::log_internal_structured_proto)

# Sinks and settings.
zelk_library(NAME log_sink
  SOURCES log_sink.cc
  HEADERS log_sink.h
  INTERFACE_DEPS log_entry)
zelk_library(NAME log_globals
  SOURCES globals.cc
  HEADERS globals.h
  DEPS hash raw_logging_internal)
zelk_library(NAME log_internal_globals
  SOURCES internal/globals.cc
  HEADERS internal/globals.h
  DEPS raw_logging_internal
  INTERFACE_DEPS time)
zelk_library(NAME log_internal_log_sink_set
  SOURCES internal/log_sink_set.cc
  HEADERS internal/log_sink_set.h internal/android_log.h log_sink_registry.h
  DEPS synchronization log_globals raw_logging_internal log_internal_globals
       log_sink)
zelk_library(NAME log_initialize
  SOURCES initialize.cc
  HEADERS initialize.h
  DEPS time_zone log_internal_globals)

# The message pipeline.
zelk_library(NAME log_internal_format
  SOURCES internal/log_format.cc
  HEADERS internal/log_format.h
  DEPS strings str_format_internal time log_internal_globals)
zelk_library(NAME log_internal_conditions
  SOURCES internal/conditions.cc
  HEADERS internal/conditions.h
  DEPS base)
zelk_library(NAME log_internal_message
  SOURCES internal/log_message.cc
  HEADERS internal/log_message.h internal/log_impl.h log.h vlog_is_on.h
  DEPS time log_internal_format log_internal_log_sink_set base log_globals
       log_internal_proto strings_internal strerror examine_stack
       log_internal_structured_proto raw_logging_internal log_internal_globals
  INTERFACE_DEPS log_internal_conditions log_entry vlog_config_internal)

set(_zelk_log_test_links zelk::log_internal_message zelk::log_internal_log_sink_set
    zelk::log_globals zelk::log_internal_globals zelk::log_internal_format
    zelk::log_internal_conditions zelk::log_entry zelk::log_sink
    zelk::log_initialize zelk::log_internal_proto zelk::synchronization zelk::time
    zelk::vlog_config_internal)
zelk_test(NAME log_message_test SOURCES log_message_test.cc
  LINKS ${_zelk_log_test_links})
zelk_test(NAME log_initialize_test SOURCES log_initialize_test.cc
  LINKS ${_zelk_log_test_links})
zelk_test(NAME log_sink_concurrent_test SOURCES log_sink_concurrent_test.cc
  LINKS ${_zelk_log_test_links} CONCURRENT)

# The six log flags, tied to the settings.
zelk_library(NAME log_flags
  SOURCES flags.cc
  HEADERS flags.h
  DEPS strings flags_marshalling flags_internal vlog_config_internal log_globals)
zelk_test(NAME log_flags_test SOURCES log_flags_test.cc
  LINKS zelk::log_flags zelk::log_globals zelk::vlog_config_internal
        zelk::flags_internal zelk::log_severity)
zelk_test(NAME log_proto_oracle_test SOURCES log_proto_oracle_test.cc
  LINKS ${_zelk_log_test_links})
