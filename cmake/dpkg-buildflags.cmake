# Debian's build flags for binaries that go into Debian packages, as dpkg-buildflags gives them
# with every hardening feature on: fortified libc calls (-D_FORTIFY_SOURCE=2), a stack
# protector, and relocations read-only and bound at start (-z relro -z now). The deb preset has
# CMake include it right after project(), before any target is made; DEB_BUILD_MAINT_OPTIONS in
# the environment still turns features off or on.
find_program(MD5DIGEST_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
            "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
            ${MD5DIGEST_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE dpkg_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# Without -g: no debug-symbol package is made, and CPack strips the binaries, but not the static
# library, which would carry 8 MB of debug information.
string(REGEX REPLACE "(^| )-g( |$)" " " dpkg_CXXFLAGS "${dpkg_CXXFLAGS}")
message(STATUS "dpkg-buildflags: ${dpkg_CPPFLAGS} ${dpkg_CXXFLAGS} ${dpkg_LDFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${dpkg_CPPFLAGS} ${dpkg_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${dpkg_LDFLAGS}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${dpkg_LDFLAGS}")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " ${dpkg_LDFLAGS}")
