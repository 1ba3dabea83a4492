# Installs the CMake package (find_package(zelk CONFIG) gives the zelk::
# targets) and one pkg-config file per library.
include(CMakePackageConfigHelpers)

get_property(_zelk_libraries GLOBAL PROPERTY ZELK_LIBRARIES)
if(_zelk_libraries)
  install(EXPORT zelkTargets NAMESPACE zelk:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zelk)
endif()
configure_package_config_file(cmake/zelkConfig.cmake.in
  "${PROJECT_BINARY_DIR}/zelkConfig.cmake"
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zelk)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/zelkConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/zelkConfig.cmake" "${PROJECT_BINARY_DIR}/zelkConfigVersion.cmake"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zelk)

foreach(target IN LISTS _zelk_libraries)
  get_property(deps TARGET ${target} PROPERTY ZELK_DEPS)
  get_property(libs TARGET ${target} PROPERTY ZELK_LIBS)
  set(ZELK_PC_NAME ${target})
  set(ZELK_PC_REQUIRES "")
  foreach(dep IN LISTS deps)
    string(APPEND ZELK_PC_REQUIRES " zelk_${dep}")
  endforeach()
  set(ZELK_PC_LIBS_PRIVATE "")
  if("Threads::Threads" IN_LIST libs)
    set(ZELK_PC_LIBS_PRIVATE "-pthread")
  endif()
  configure_file(cmake/zelk.pc.in "${PROJECT_BINARY_DIR}/pkgconfig/${target}.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/pkgconfig/${target}.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
