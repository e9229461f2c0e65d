# Installation: libraries, headers, the tool, a CMake package and pkg-config files, all
# relocatable, so any --prefix works.
include(CMakePackageConfigHelpers)

# Folders made by the install rwxr-xr-x whatever the umask, as packages need them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(MD5DIGEST_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/md5digest)

set(libraries md5digest)
set(pc_files md5digest)
if(TARGET md5digest-component)
  list(APPEND libraries md5digest-component)
  list(APPEND pc_files md5digest-component)
endif()
install(TARGETS ${libraries} EXPORT md5digestTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/digest/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET md5digest-component)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/component/include/
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()
if(TARGET md5digest-cli)
  install(TARGETS md5digest-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/tools/share/md5digest.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME md5digest)
  if(TARGET md5digest-man)
    install(FILES ${PROJECT_BINARY_DIR}/tools/md5digest.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()

install(EXPORT md5digestTargets NAMESPACE md5digest:: DESTINATION ${MD5DIGEST_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/md5digestConfig.cmake.in
  ${PROJECT_BINARY_DIR}/md5digestConfig.cmake INSTALL_DESTINATION ${MD5DIGEST_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/md5digestConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/md5digestConfig.cmake
  ${PROJECT_BINARY_DIR}/md5digestConfigVersion.cmake DESTINATION ${MD5DIGEST_CMAKE_DIR})

# The prefix as seen from the .pc file's folder, which is two levels down (lib/pkgconfig) or
# three (Debian's lib/x86_64-linux-gnu/pkgconfig).
file(RELATIVE_PATH MD5DIGEST_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" MD5DIGEST_PC_PREFIX "${MD5DIGEST_PC_PREFIX}")
foreach(pc IN LISTS pc_files)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
