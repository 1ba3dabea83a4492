# The --vmodule text and its glob matcher.
zelk_fuzzer(NAME log_vmodule_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_vmodule_fuzzer.cc
  LINKS zelk::vlog_config_internal zelk::log_internal_fnmatch)
