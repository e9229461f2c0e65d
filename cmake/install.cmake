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
# Each file in the component of the Debian package that holds it (cmake/package.cmake): the
# shared library by its soname alone in "library", what builds against the libraries in "dev",
# the tool and its documentation in "tool". A plain install installs them all.
install(TARGETS ${libraries} EXPORT md5digestTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/digest/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT dev)
if(TARGET md5digest-component)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/component/include/
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
endif()
if(TARGET md5digest-cli)
  install(TARGETS md5digest-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/share/md5digest.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME md5digest
          COMPONENT tool)
  if(TARGET md5digest-man)
    install(FILES ${PROJECT_BINARY_DIR}/tools/md5digest.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  endif()
endif()

install(EXPORT md5digestTargets NAMESPACE md5digest:: DESTINATION ${MD5DIGEST_CMAKE_DIR}
        COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/md5digestConfig.cmake.in
  ${PROJECT_BINARY_DIR}/md5digestConfig.cmake INSTALL_DESTINATION ${MD5DIGEST_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/md5digestConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/md5digestConfig.cmake
  ${PROJECT_BINARY_DIR}/md5digestConfigVersion.cmake DESTINATION ${MD5DIGEST_CMAKE_DIR}
  COMPONENT dev)

# The .pc files find the prefix from their own folder, so that any --prefix works: two levels
# down (lib/pkgconfig) or three (Debian's lib/x86_64-linux-gnu/pkgconfig). A distribution's
# package names its prefix instead (-DMD5DIGEST_RELOCATABLE_PC=OFF): pkg-config then sees
# /usr/include and /usr/lib/<multiarch> as the system's folders and leaves them out of the
# flags it prints.
option(MD5DIGEST_RELOCATABLE_PC "pkg-config files that find the prefix from their own folder"
       ON)
if(MD5DIGEST_RELOCATABLE_PC)
  file(RELATIVE_PATH MD5DIGEST_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" MD5DIGEST_PC_PREFIX "${MD5DIGEST_PC_PREFIX}")
  set(MD5DIGEST_PC_PREFIX "\${pcfiledir}/${MD5DIGEST_PC_PREFIX}")
else()
  set(MD5DIGEST_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
endif()
foreach(pc IN LISTS pc_files)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT dev)
endforeach()
