# Cross-compiles a 32-bit Windows build with mingw-w64 (Debian: g++-mingw-w64-i686), and runs
# its tests under wine:  cmake -B build-win32 --toolchain cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# The POSIX threading flavour of the compiler, for std::thread.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs and DLLs depend on no DLL beyond those Windows ships: the C++ runtime, libgcc and
# winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

find_program(MD5DIGEST_WINE wine)
if(MD5DIGEST_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MD5DIGEST_WINE})
endif()

# GoogleTest from the sources libgtest-dev ships, built with this compiler.
set(MD5DIGEST_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
