# GoogleTest: the system's prebuilt copy for native builds; built from the
# Debian source tree for cross and sanitizer builds, so that it matches the
# target ABI and the instrumentation.
set(ZELK_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
if(NOT CMAKE_CROSSCOMPILING AND NOT ZELK_SANITIZE)
  find_package(GTest CONFIG QUIET)
endif()
if(NOT TARGET GTest::gtest_main)
  if(NOT EXISTS "${ZELK_GTEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest not found: install googletest (Debian) or set ZELK_GTEST_SOURCE_DIR")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory("${ZELK_GTEST_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  foreach(t gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${t})
      add_library(GTest::${t} ALIAS ${t})
    endif()
  endforeach()
endif()

# The main() of every zelk_test program (reports skipped cases to CTest).
add_library(zelk_gtest_main OBJECT "${PROJECT_SOURCE_DIR}/testing/gtest_main.cc")
target_link_libraries(zelk_gtest_main PUBLIC GTest::gtest)
zelk_apply_warnings(zelk_gtest_main)
