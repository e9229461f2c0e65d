# Packages made by CPack from the install rules. The Debian packages, split as Debian splits a
# library's packages, each with Depends computed by dpkg-shlibdeps:
#   md5digest                 the tool, its manual page and bash completion
#   libmd5digest-component1   the shared library with the C ABI, by its soname
#   libmd5digest-dev          headers, the static library, the shared library's link, the CMake
#                             package and the pkg-config files
#   cmake --workflow --preset deb      (build-deb/<package>_<version>_<arch>.deb)
# or cpack -G DEB in a build configured as that preset configures it (prefix /usr, Debian's
# build flags by cmake/dpkg-buildflags.cmake, .pc files that name /usr).
set(MD5DIGEST_PACKAGE_CONTACT "md5digest developers <md5digest@example.org>" CACHE STRING
    "The packages' maintainer, as Name <address>")

# The licence as Debian wants it (machine-readable copyright), and a changelog of the release,
# both in the documentation folder of each package.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n\n(Copyright \\(c\\) )?([^\n]*)\n\n" "" licence_body
       "${licence}")
set(licence_holder "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n\n" "\n.\n" licence_body "${licence_body}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" licence_body " ${licence_body}")
string(STRIP "${licence_body}" licence_body)
set(doc ${PROJECT_BINARY_DIR}/doc)
file(WRITE ${doc}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${licence_holder}
License: Expat
 ${licence_body}
")
string(TIMESTAMP release_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${doc}/changelog
"${PROJECT_NAME} (${PROJECT_VERSION}) stable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${MD5DIGEST_PACKAGE_CONTACT}  ${release_date}
")
execute_process(COMMAND gzip -9nf ${doc}/changelog)

set(MD5DIGEST_DEB_LIBRARY libmd5digest-component${PROJECT_VERSION_MAJOR})
foreach(item IN ITEMS "tool;md5digest" "library;${MD5DIGEST_DEB_LIBRARY}" "dev;libmd5digest-dev")
  list(GET item 0 component)
  list(GET item 1 package)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  # A plain install has the tool's folder only (CMAKE_INSTALL_DOCDIR); the packages each their own.
  set(only_asked)
  if(NOT package STREQUAL PROJECT_NAME)
    set(only_asked EXCLUDE_FROM_ALL)
  endif()
  install(FILES ${doc}/copyright ${doc}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component}
          ${only_asked})
endforeach()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MD5DIGEST_PACKAGE_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_COMPONENTS_ALL tool library dev)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${PROJECT_NAME})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The development package needs the shared library its link points to, of the same build.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEV_DEPENDS library)
# The library package tells dpkg-shlibdeps of other packages what to depend on: this version or
# later, which keeps the C ABI of soname 1.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# dpkg runs ldconfig once for all packages that ship shared libraries in its folders, when this
# one is unpacked, removed or purged.
file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
# CPack also writes a postinst and a postrm that run ldconfig for a package with a shared
# library: redundant beside the trigger, and a postrm keeps a removed package in dpkg's
# database (state config-files) until it is purged. They are taken out of the built packages.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-without-maintscripts.cmake)

# The descriptions: a summary line, then the long description, one for each package.
set(about "md5digest computes MD5 (RFC 1321) digests of files and text.")
set(CPACK_DEBIAN_TOOL_DESCRIPTION "fast MD5 digests: md5sum-compatible tool
${about} Its command-line
tool is a drop-in for md5sum (same options, list formats and exit status, with
upper-case digits unless --lower) that reads several files at once, and adds
recursive digests, names read from a file, an audit of a tree against a list
(changed, new, missing and moved files), S3 multipart ETags, JSON output and a
self-test.")
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "fast MD5 digests: shared library with a C interface
${about}
.
This package holds the shared library libmd5digest-component, whose stable C
interface digests strings and files for programs in any language that can call
C.")
set(CPACK_DEBIAN_DEV_DESCRIPTION "fast MD5 digests: development files
${about}
.
This package holds what programs are built with: the headers, the C++20 static
library, the link to the shared library with the C interface, a CMake package
(find_package(md5digest)) and pkg-config files.")
include(CPack)
