# Intel ISA-L, an optional independent CRC32C used as a second opinion by the
# CRC tests and as a peer by the CRC benchmark.
#
#   include(${PROJECT_SOURCE_DIR}/cmake/ZelkIsal.cmake)
#   zelk_use_isal(my_target MY_HAVE_ISAL)
#
# When ISA-L's header and library are found, links them into the target and
# defines <definition>=1 for its sources; otherwise does nothing.
include_guard(GLOBAL)

find_path(ZELK_ISAL_INCLUDE_DIR isa-l/crc.h)
find_library(ZELK_ISAL_LIBRARY isal)

function(zelk_use_isal target definition)
  if(ZELK_ISAL_INCLUDE_DIR AND ZELK_ISAL_LIBRARY)
    target_include_directories(${target} PRIVATE ${ZELK_ISAL_INCLUDE_DIR})
    target_link_libraries(${target} PRIVATE ${ZELK_ISAL_LIBRARY})
    target_compile_definitions(${target} PRIVATE ${definition}=1)
  endif()
endfunction()
