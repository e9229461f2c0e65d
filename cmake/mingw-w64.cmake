# What the two mingw-w64 toolchain files share; each sets MD5DIGEST_MINGW_ARCH (i686, x86_64)
# and the name of its wine loader, then includes this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${MD5DIGEST_MINGW_ARCH})

# The POSIX threading flavour of the compiler, for std::thread.
set(CMAKE_C_COMPILER ${MD5DIGEST_MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${MD5DIGEST_MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${MD5DIGEST_MINGW_ARCH}-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MD5DIGEST_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs and DLLs depend on no DLL beyond those Windows ships: the C++ runtime, libgcc and
# winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Debian keeps the 64-bit loader in wine's library folder, off PATH.
find_program(MD5DIGEST_WINE ${MD5DIGEST_WINE_LOADER} PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(MD5DIGEST_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MD5DIGEST_WINE})
endif()

# GoogleTest from the sources libgtest-dev ships, built with this compiler.
set(MD5DIGEST_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
