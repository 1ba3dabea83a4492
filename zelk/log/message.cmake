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
