# Operation sequences on Status values (codes, messages, payloads, copies)
# against a model, with the text forms and the errno mapping checked.
zelk_fuzzer(NAME status_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/status_fuzzer.cc
  LINKS zelk::status zelk::cord zelk::strings)
