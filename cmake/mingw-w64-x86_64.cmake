# Cross-compiles a 64-bit Windows build with mingw-w64 (Debian: g++-mingw-w64-x86-64), and
# runs its tests under wine64:  cmake -B build-win64 --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# The 64-bit loader is off PATH on Debian.
find_program(MD5DIGEST_WINE64 wine64 PATHS /usr/lib/wine)
if(MD5DIGEST_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MD5DIGEST_WINE64})
endif()

set(MD5DIGEST_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
