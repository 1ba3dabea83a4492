# Helpers that declare zelk's deliverables, tests, benchmarks and fuzzers.
#
#   zelk_library(NAME int128 SOURCES int128.cc HEADERS int128.h DEPS ...)
#     builds libzelk_int128.so with the alias zelk::int128.  DEPS names other
#     deliverables without the zelk_ prefix; each must be allowed by
#     cmake/layout.txt.  INTERFACE_DEPS names deliverables that the headers
#     need but the library itself does not link (its users get them).  LIBS
#     adds non-zelk libraries (Threads::Threads, ...).  Every library joins
#     the umbrella target zelk::zelk, the installed CMake package and
#     pkg-config; nothing else needs to be declared for that.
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

# The soname changes with every release: 2025.08.14 gives libzelk_*.so.2508.
# The package version file (cmake/ZelkInstall.cmake) accepts the same
# releases: year and month must match.
string(REGEX REPLACE "^[0-9][0-9]([0-9][0-9])\\.([0-9][0-9]).*" "\\1\\2"
       ZELK_SOVERSION "${PROJECT_VERSION}")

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
  cmake_parse_arguments(ZL "" "NAME" "SOURCES;HEADERS;DEPS;INTERFACE_DEPS;LIBS" ${ARGN})
  set(target zelk_${ZL_NAME})
  if(NOT ZELK_LAYOUT_KNOWN_${target})
    message(FATAL_ERROR "${target} is not a deliverable listed in cmake/layout.txt")
  endif()
  # Only real links are checked: INTERFACE_DEPS put nothing into the library.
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
    SOVERSION ${ZELK_SOVERSION}
    LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/lib"
    # Installed libraries find the zelk libraries they link beside themselves.
    INSTALL_RPATH "$ORIGIN")
  # Users need at least C++17 for the headers; a newer standard is kept.
  target_compile_features(${target} PUBLIC cxx_std_17)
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
  foreach(dep IN LISTS ZL_INTERFACE_DEPS)
    target_link_libraries(${target} INTERFACE zelk::${dep})
  endforeach()
  if(ZL_LIBS)
    target_link_libraries(${target} PUBLIC ${ZL_LIBS})
  endif()
  # ZELK_DEPS: every zelk library a user needs with this one (pkg-config).
  set_property(TARGET ${target} PROPERTY ZELK_DEPS ${ZL_DEPS} ${ZL_INTERFACE_DEPS})
  set_property(TARGET ${target} PROPERTY ZELK_LIBS "${ZL_LIBS}")
  set_property(GLOBAL APPEND PROPERTY ZELK_LIBRARIES ${target})

  _zelk_install_headers(${ZL_HEADERS})
  install(TARGETS ${target} EXPORT zelkTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# Installs headers under their path in the tree and records them (as
# zelk/... include names) in the global ZELK_PUBLIC_HEADERS.
function(_zelk_install_headers)
  _zelk_relative_dir(rel)
  foreach(header IN LISTS ARGN)
    get_filename_component(subdir "${header}" DIRECTORY)
    install(FILES "${header}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${rel}/${subdir}")
    get_filename_component(path "${CMAKE_CURRENT_SOURCE_DIR}/${header}" ABSOLUTE)
    file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${path}")
    set_property(GLOBAL APPEND PROPERTY ZELK_PUBLIC_HEADERS "${path}")
  endforeach()
endfunction()

# Headers that belong to no library (configuration, attributes).
function(zelk_headers)
  cmake_parse_arguments(ZH "" "" "HEADERS" ${ARGN})
  _zelk_install_headers(${ZH_HEADERS})
endfunction()

function(_zelk_program_common target)
  zelk_apply_warnings(${target})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  # Tests read their data from the source tree (testdata/ beside them).
  target_compile_definitions(${target} PRIVATE ZELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

function(zelk_test)
  if(NOT ZELK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ZT "CONCURRENT" "NAME;TIMEOUT" "SOURCES;LINKS;LABELS" ${ARGN})
  add_executable(${ZT_NAME} ${ZT_SOURCES})
  _zelk_program_common(${ZT_NAME})
  target_link_libraries(${ZT_NAME} PRIVATE ${ZT_LINKS} GTest::gmock zelk_gtest_main Threads::Threads)
  add_test(NAME ${ZT_NAME} COMMAND ${ZT_NAME})
  set(labels ${ZT_LABELS})
  if(ZT_CONCURRENT)
    list(APPEND labels concurrent)
    set_property(GLOBAL APPEND PROPERTY ZELK_CONCURRENT_TESTS ${ZT_NAME})
  endif()
  if(NOT ZT_TIMEOUT)
    set(ZT_TIMEOUT 1500)
  endif()
  # testing/gtest_main.cc prints this line only when cases were skipped and
  # none failed.
  set_tests_properties(${ZT_NAME} PROPERTIES TIMEOUT ${ZT_TIMEOUT} LABELS "${labels}"
    SKIP_REGULAR_EXPRESSION "zelk_test: [0-9]+ of [0-9]+ tests skipped")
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

# Called once every component is declared.  Checks that each source file
# belongs to exactly one library (listed once), and creates the umbrella
# target zelk::zelk that links every library, including those declared later
# in the tree's life: it is built from the ZELK_LIBRARIES list.
function(zelk_finish_libraries)
  get_property(libraries GLOBAL PROPERTY ZELK_LIBRARIES)
  set(seen "")
  foreach(target IN LISTS libraries)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.(h|inc)$")
        continue()
      endif()
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${dir}")
      file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${path}")
      string(MAKE_C_IDENTIFIER "${path}" key)
      if(DEFINED _zelk_owner_${key})
        message(FATAL_ERROR "${path} is listed by ${_zelk_owner_${key}} and by ${target}: "
                            "every source belongs to one library, listed once")
      endif()
      set(_zelk_owner_${key} ${target})
    endforeach()
  endforeach()

  if(ZELK_BUILD_TESTS)
    _zelk_public_headers_test()
  endif()

  add_library(zelk_zelk INTERFACE)
  add_library(zelk::zelk ALIAS zelk_zelk)
  set_target_properties(zelk_zelk PROPERTIES EXPORT_NAME zelk)
  target_link_libraries(zelk_zelk INTERFACE ${libraries})
  install(TARGETS zelk_zelk EXPORT zelkTargets)
endfunction()

# public_headers_test: every installed header compiled on its own, as the
# first include of a file, under -Wall -Wextra -Wpedantic: each one must
# bring what it needs and give users no warnings.  Built with the tests; a
# header that fails stops the build.
function(_zelk_public_headers_test)
  get_property(headers GLOBAL PROPERTY ZELK_PUBLIC_HEADERS)
  list(REMOVE_DUPLICATES headers)
  set(dir "${PROJECT_BINARY_DIR}/public_headers_test")
  set(sources "")
  foreach(header IN LISTS headers)
    if(NOT header MATCHES "\\.h$")
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${header}" name)
    set(source "${dir}/${name}.cc")
    set(text "#include \"${header}\"  // must compile on its own\n")
    if(EXISTS "${source}")
      file(READ "${source}" old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL text)
      file(WRITE "${source}" "${text}")
    endif()
    list(APPEND sources "${source}")
  endforeach()
  add_library(public_headers_test OBJECT ${sources})
  target_link_libraries(public_headers_test PRIVATE zelk_zelk)
  zelk_apply_warnings(public_headers_test)
  target_compile_options(public_headers_test PRIVATE -Wpedantic)
endfunction()
