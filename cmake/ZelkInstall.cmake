# Installs the CMake package (find_package(zelk CONFIG) gives the zelk::
# targets, zelk::zelk for all of them), one pkg-config file per library plus
# zelk.pc for all of them, and the licence.
include(CMakePackageConfigHelpers)

get_property(_zelk_libraries GLOBAL PROPERTY ZELK_LIBRARIES)
install(EXPORT zelkTargets NAMESPACE zelk:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zelk)
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/zelkConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/zelkConfig.cmake"
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zelk)
# Releases are binary-compatible only within one soname (year and month, see
# ZELK_SOVERSION): find_package(zelk 2025.08) accepts 2025.08.x from the
# requested day on, and no other month.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/zelkConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/zelkConfig.cmake" "${PROJECT_BINARY_DIR}/zelkConfigVersion.cmake"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zelk)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION ${CMAKE_INSTALL_DOCDIR})

function(_zelk_write_pc name requires libs libs_private)
  set(ZELK_PC_NAME ${name})
  set(ZELK_PC_REQUIRES "${requires}")
  set(ZELK_PC_LIBS "${libs}")
  set(ZELK_PC_LIBS_PRIVATE "${libs_private}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/zelk.pc.in" "${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

set(_zelk_all_requires "")
foreach(target IN LISTS _zelk_libraries)
  get_property(deps TARGET ${target} PROPERTY ZELK_DEPS)
  get_property(libs TARGET ${target} PROPERTY ZELK_LIBS)
  set(requires "")
  foreach(dep IN LISTS deps)
    string(APPEND requires " zelk_${dep}")
  endforeach()
  set(libs_private "")
  if("Threads::Threads" IN_LIST libs)
    set(libs_private "-pthread")
  endif()
  _zelk_write_pc(${target} "${requires}" "-l${target}" "${libs_private}")
  string(APPEND _zelk_all_requires " ${target}")
endforeach()
_zelk_write_pc(zelk "${_zelk_all_requires}" "" "")
