# A 32-bit Linux build on x86-64 (Debian: g++-multilib):
#   cmake -B build-m32 --toolchain cmake/linux-i686.cmake
# (Not a cross build for CMake: the programs run here, so every test runs.)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# No 32-bit GoogleTest or OpenSSL packages: GoogleTest from its sources, OpenSSL not used.
set(MD5DIGEST_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(MD5DIGEST_USE_OPENSSL OFF CACHE BOOL "")
