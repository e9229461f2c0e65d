# Cross-compiles a 64-bit Windows build with mingw-w64 (Debian: g++-mingw-w64-x86-64), and runs
# its tests under wine64 in a 64-bit prefix:
#   cmake -B build-win64 --toolchain cmake/mingw-w64-x86_64.cmake
set(MD5DIGEST_MINGW_ARCH x86_64)
set(MD5DIGEST_WINE_LOADER wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
