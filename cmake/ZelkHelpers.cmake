# Helpers that declare zelk's deliverables, tests, benchmarks and fuzzers.
#
#   zelk_library(NAME int128 SOURCES int128.cc HEADERS int128.h DEPS ...)
#     builds libzelk_int128.so with the alias zelk::int128.  DEPS names other
#     deliverables without the zelk_ prefix; each must be allowed by
#     cmake/layout.txt.  LIBS adds non-zelk libraries (Threads::Threads, ...).
#   zelk_test(NAME int128_test SOURCES int128_test.cc LINKS zelk::int128)
#     a GoogleTest program registered with CTest.  CONCURRENT marks tests that
#     the ThreadSanitizer build runs; LABELS adds CTest labels.
#   zelk_benchmark(NAME int128_benchmark SOURCES ... LINKS ...)
#   zelk_fuzzer(NAME from_chars_fuzzer SOURCES ... LINKS ...)

set(ZELK_LAYOUT_FILE "${CMAKE_CURRENT_LIST_DIR}/layout.txt")
file(STRINGS "${ZELK_LAYOUT_FILE}" _zelk_layout_lines REGEX "^zelk_")
foreach(_line IN LISTS _zelk_layout_lines)
  string(REGEX MATCH "^([a-z0-9_]+):(.*)$" _m "${_line}")
  set(_deps "${CMAKE_MATCH_2}")
  separate_arguments(_deps)
  set(ZELK_LAYOUT_${CMAKE_MATCH_1} "${_deps}")
  set(ZELK_LAYOUT_KNOWN_${CMAKE_MATCH_1} TRUE)
endforeach()

function(zelk_apply_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ZELK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Path of the current source directory relative to the project root, e.g.
# zelk/strings/internal.
function(_zelk_relative_dir out)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

function(zelk_library)
  cmake_parse_arguments(ZL "" "NAME" "SOURCES;HEADERS;DEPS;LIBS" ${ARGN})
  set(target zelk_${ZL_NAME})
  if(NOT ZELK_LAYOUT_KNOWN_${target})
    message(FATAL_ERROR "${target} is not a deliverable listed in cmake/layout.txt")
  endif()
  foreach(dep IN LISTS ZL_DEPS)
    if(NOT "zelk_${dep}" IN_LIST ZELK_LAYOUT_${target})
      message(FATAL_ERROR "${target} may not link zelk_${dep} (see cmake/layout.txt)")
    endif()
  endforeach()

  add_library(${target} SHARED ${ZL_SOURCES} ${ZL_HEADERS})
  add_library(zelk::${ZL_NAME} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${target}
    EXPORT_NAME ${ZL_NAME}
    VERSION ${PROJECT_VERSION}
    SOVERSION 2508
    LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/lib")
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  zelk_apply_warnings(${target})
  if(NOT ZELK_SANITIZE AND NOT ZELK_BUILD_FUZZERS)
    # Every symbol a library uses must come from the libraries it declares.
    # (Sanitizer and coverage runtimes are linked into programs only.)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  foreach(dep IN LISTS ZL_DEPS)
    target_link_libraries(${target} PUBLIC zelk::${dep})
  endforeach()
  if(ZL_LIBS)
    target_link_libraries(${target} PUBLIC ${ZL_LIBS})
  endif()
  set_property(TARGET ${target} PROPERTY ZELK_DEPS "${ZL_DEPS}")
  set_property(TARGET ${target} PROPERTY ZELK_LIBS "${ZL_LIBS}")
  set_property(GLOBAL APPEND PROPERTY ZELK_LIBRARIES ${target})

  _zelk_relative_dir(rel)
  foreach(header IN LISTS ZL_HEADERS)
    get_filename_component(subdir "${header}" DIRECTORY)
    install(FILES "${header}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${rel}/${subdir}")
  endforeach()
  install(TARGETS ${target} EXPORT zelkTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# Headers that belong to no library (configuration, attributes).
function(zelk_headers)
  cmake_parse_arguments(ZH "" "" "HEADERS" ${ARGN})
  _zelk_relative_dir(rel)
  foreach(header IN LISTS ZH_HEADERS)
    get_filename_component(subdir "${header}" DIRECTORY)
    install(FILES "${header}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${rel}/${subdir}")
  endforeach()
endfunction()

function(_zelk_program_common target)
  zelk_apply_warnings(${target})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${target} PRIVATE
    ZELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZELK_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data")
endfunction()

function(zelk_test)
  if(NOT ZELK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ZT "CONCURRENT" "NAME;TIMEOUT" "SOURCES;LINKS;LABELS" ${ARGN})
  add_executable(${ZT_NAME} ${ZT_SOURCES})
  _zelk_program_common(${ZT_NAME})
  target_link_libraries(${ZT_NAME} PRIVATE ${ZT_LINKS} GTest::gmock GTest::gtest_main Threads::Threads)
  add_test(NAME ${ZT_NAME} COMMAND ${ZT_NAME})
  set(labels ${ZT_LABELS})
  if(ZT_CONCURRENT)
    list(APPEND labels concurrent)
    set_property(GLOBAL APPEND PROPERTY ZELK_CONCURRENT_TESTS ${ZT_NAME})
  endif()
  if(NOT ZT_TIMEOUT)
    set(ZT_TIMEOUT 1500)
  endif()
  set_tests_properties(${ZT_NAME} PROPERTIES TIMEOUT ${ZT_TIMEOUT} LABELS "${labels}")
  set_property(GLOBAL APPEND PROPERTY ZELK_TESTS ${ZT_NAME})
endfunction()

function(zelk_benchmark)
  cmake_parse_arguments(ZB "" "NAME" "SOURCES;LINKS" ${ARGN})
  add_executable(${ZB_NAME} ${ZB_SOURCES})
  _zelk_program_common(${ZB_NAME})
  target_link_libraries(${ZB_NAME} PRIVATE ${ZB_LINKS} benchmark::benchmark Threads::Threads)
  set_target_properties(${ZB_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/benchmarks")
endfunction()

function(zelk_fuzzer)
  cmake_parse_arguments(ZF "" "NAME" "SOURCES;LINKS" ${ARGN})
  add_executable(${ZF_NAME} ${ZF_SOURCES})
  _zelk_program_common(${ZF_NAME})
  target_compile_options(${ZF_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${ZF_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${ZF_NAME} PRIVATE ${ZF_LINKS})
  set_target_properties(${ZF_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/fuzz")
endfunction()
