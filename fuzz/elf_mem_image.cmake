# The in-memory ELF reader over arbitrary bytes.
if(TARGET zelk::debugging_internal)
  zelk_fuzzer(NAME elf_mem_image_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/elf_mem_image_fuzzer.cc
    LINKS zelk::debugging_internal)
endif()
