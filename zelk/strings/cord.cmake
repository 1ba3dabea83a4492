# zelk_cord_internal (the cord's nodes and B-tree) and zelk_cord (Cord).
zelk_library(NAME cord_internal
  SOURCES
    internal/cord_internal.cc
    internal/cord_rep_btree.cc
    internal/cord_rep_btree_navigator.cc
    internal/cord_rep_crc.cc
  HEADERS
    internal/cord_internal.h
    internal/cord_rep_btree.h
    internal/cord_rep_btree_navigator.h
    internal/cord_rep_btree_reader.h
    internal/cord_rep_crc.h
    internal/cord_rep_flat.h
  DEPS crc_cord_state raw_logging_internal)

zelk_test(NAME cord_internal_test
  SOURCES internal/cord_internal_test.cc
  LINKS zelk::cord_internal)
zelk_test(NAME cord_rep_btree_test
  SOURCES internal/cord_rep_btree_test.cc
  LINKS zelk::cord_internal)

# Cord, sampled through zelk_cordz_info and zelk_cordz_functions.
zelk_library(NAME cord
  SOURCES cord.cc cord_buffer.cc internal/cord_analysis.cc
  HEADERS cord.h cord_buffer.h internal/cord_analysis.h
  DEPS cord_internal crc_cord_state raw_logging_internal cordz_info cordz_functions)

zelk_test(NAME cord_test
  SOURCES cord_test.cc
  LINKS zelk::cord zelk::crc32c zelk::hash)

zelk_test(NAME cord_concurrent_test CONCURRENT
  SOURCES cord_concurrent_test.cc
  LINKS zelk::cord)
