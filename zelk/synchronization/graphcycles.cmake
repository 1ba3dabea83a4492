# The lock-order graph (zelk_graphcycles_internal).  The target's Mutex has
# deadlock detection compiled out, so the graph stands alone.
zelk_library(NAME graphcycles_internal
  SOURCES internal/graphcycles.cc
  HEADERS internal/graphcycles.h
  DEPS malloc_internal base raw_logging_internal)
zelk_test(NAME graphcycles_test SOURCES internal/graphcycles_test.cc
  LINKS zelk::graphcycles_internal)
