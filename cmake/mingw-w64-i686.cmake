# Cross-compiles a 32-bit Windows build with mingw-w64 (Debian: g++-mingw-w64-i686), and runs
# its tests under wine:  cmake -B build-win32 --toolchain cmake/mingw-w64-i686.cmake
set(MD5DIGEST_MINGW_ARCH i686)
set(MD5DIGEST_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
