# Packages made by CPack from the install rules. The Debian package, with the tool, the C ABI
# library (with its soname), headers, the CMake package, pkg-config files, the manual page and
# bash completion; its Depends computed by dpkg-shlibdeps:
#   cmake --workflow --preset deb      (build-deb/md5digest_<version>_<arch>.deb)
# or, in a build configured with -DCMAKE_INSTALL_PREFIX=/usr:  cpack -G DEB
set(MD5DIGEST_PACKAGE_CONTACT "md5digest developers <md5digest@example.org>" CACHE STRING
    "The packages' maintainer, as Name <address>")

# The licence as Debian wants it (machine-readable copyright), and a changelog of the release,
# both in the documentation folder every package installs.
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
install(FILES ${doc}/copyright ${doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MD5DIGEST_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fast MD5 digests: md5sum-compatible tool and library")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg runs ldconfig once for all packages that ship shared libraries in its folders.
file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "md5digest computes MD5 (RFC 1321) digests of files and text. Its command-line
tool is a drop-in for md5sum (same options, list formats and exit status, with
upper-case digits unless --lower) that reads several files at once, and adds
recursive digests, names read from a file, an audit of a tree against a list
(changed, new, missing and moved files), S3 multipart ETags, JSON output and a
self-test.
.
For programs: a C++20 static library with a CMake package and a pkg-config
file, and a shared library with a stable C interface (libmd5digest-component).")
include(CPack)
