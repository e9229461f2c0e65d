# Installation: libraries, headers, the tool, a CMake package and pkg-config files, all
# relocatable, so any --prefix works.
include(CMakePackageConfigHelpers)

set(MD5DIGEST_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/md5digest)

install(TARGETS md5digest md5digest-component EXPORT md5digestTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/digest/include/ ${PROJECT_SOURCE_DIR}/component/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET md5digest-cli)
  install(TARGETS md5digest-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT md5digestTargets NAMESPACE md5digest:: DESTINATION ${MD5DIGEST_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/md5digestConfig.cmake.in
  ${PROJECT_BINARY_DIR}/md5digestConfig.cmake INSTALL_DESTINATION ${MD5DIGEST_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/md5digestConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/md5digestConfig.cmake
  ${PROJECT_BINARY_DIR}/md5digestConfigVersion.cmake DESTINATION ${MD5DIGEST_CMAKE_DIR})

foreach(pc md5digest md5digest-component)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
