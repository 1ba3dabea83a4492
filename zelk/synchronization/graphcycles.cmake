# The lock-order graph (zelk_graphcycles_internal).  The target's Mutex has
# deadlock detection compiled out, so the graph stands alone.
zelk_library(NAME graphcycles_internal
  SOURCES internal/graphcycles.cc
  HEADERS internal/graphcycles.h internal/hide_ptr.h
  DEPS malloc_internal base raw_logging_internal)
zelk_test(NAME graphcycles_test SOURCES internal/graphcycles_test.cc
  LINKS zelk::graphcycles_internal)

# The same graph against the Boost Graph Library (headers only, a test oracle;
# nothing of Boost is linked into the library).  Boost.Graph is the same for
# every target, so a cross build without its own copy uses the build host's
# headers, seen through a directory that holds only boost/ so that the host's
# C library headers stay out of the target's search path.
if(ZELK_BUILD_TESTS)
  find_path(ZELK_BOOST_GRAPH_INCLUDE_DIR boost/graph/adjacency_list.hpp)
  set(_zelk_bgl_dir "${ZELK_BOOST_GRAPH_INCLUDE_DIR}")
  if(NOT ZELK_BOOST_GRAPH_INCLUDE_DIR AND CMAKE_CROSSCOMPILING)
    find_path(ZELK_HOST_BOOST_GRAPH_INCLUDE_DIR boost/graph/adjacency_list.hpp
      NO_CMAKE_FIND_ROOT_PATH)
    if(ZELK_HOST_BOOST_GRAPH_INCLUDE_DIR)
      set(_zelk_bgl_dir "${PROJECT_BINARY_DIR}/host_boost")
      file(MAKE_DIRECTORY "${_zelk_bgl_dir}")
      file(CREATE_LINK "${ZELK_HOST_BOOST_GRAPH_INCLUDE_DIR}/boost" "${_zelk_bgl_dir}/boost"
        SYMBOLIC)
    endif()
  endif()
  if(_zelk_bgl_dir)
    zelk_test(NAME graphcycles_bgl_test SOURCES internal/graphcycles_bgl_test.cc
      LINKS zelk::graphcycles_internal)
    target_include_directories(graphcycles_bgl_test SYSTEM PRIVATE "${_zelk_bgl_dir}")
  else()
    message(STATUS "Boost.Graph headers not found: graphcycles_bgl_test is not built")
  endif()
endif()
