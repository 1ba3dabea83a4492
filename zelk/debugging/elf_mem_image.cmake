# The in-memory ELF reader, the vDSO and GetCPU (zelk_debugging_internal).
zelk_library(NAME debugging_internal
  SOURCES
    internal/address_is_readable.cc
    internal/elf_mem_image.cc
    internal/vdso_support.cc
  HEADERS
    internal/address_is_readable.h
    internal/elf_mem_image.h
    internal/vdso_support.h
  DEPS raw_logging_internal)
zelk_test(NAME elf_mem_image_test
  SOURCES internal/elf_mem_image_test.cc internal/elf_image_builder.h
  LINKS zelk::debugging_internal)
zelk_test(NAME vdso_support_test
  SOURCES internal/vdso_support_test.cc internal/elf_image_builder.h
  LINKS zelk::debugging_internal CONCURRENT)
