# The parsers of the command-line tools: sum lines (zelk-crc32c --check),
# civil times and instants (zelk-tz).
zelk_fuzzer(NAME cli_tools_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_tools_fuzzer.cc
  LINKS zelk_cli_tz_tool zelk_cli_crc32c_tool)
