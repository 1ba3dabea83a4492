# The symbolizer front end (zelk_symbolize) and the stack dumps
# (zelk_examine_stack).
zelk_library(NAME symbolize
  SOURCES symbolize.cc
  HEADERS symbolize.h internal/symbolize.h)
zelk_library(NAME examine_stack
  SOURCES internal/examine_stack.cc
  HEADERS internal/examine_stack.h internal/signal_safe_line.h
  DEPS stacktrace symbolize)
zelk_test(NAME examine_stack_test SOURCES internal/examine_stack_test.cc
  LINKS zelk::examine_stack zelk::stacktrace zelk::symbolize)
