#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds and runs consumers of it with
# find_package(md5digest) and with pkg-config, and one that vendors the sources with
# add_subdirectory.
# Usage: package_test.sh BUILD_DIR CXX_COMPILER
set -euo pipefail
build=$1
cxx=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer-cpp"
"$work/consumer/consumer-c"

if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
  # The C++ standard is the consumer's to choose: md5digest.pc's Cflags leave it alone.
  # shellcheck disable=SC2046
  "$cxx" -std=c++20 -o "$work/pc-cpp" "$here/consumer/main.cpp" \
    $(pkg-config --cflags --libs md5digest)
  "$work/pc-cpp"
  # shellcheck disable=SC2046
  cc -o "$work/pc-c" "$here/consumer/main.c" $(pkg-config --cflags --libs md5digest-component) \
    -Wl,-rpath,"$(pkg-config --variable=libdir md5digest-component)"
  "$work/pc-c"
else
  echo "pkg-config is not installed; skipped its consumer"
fi
"$work/prefix/bin/md5digest" -x >/dev/null

# Vendored: once with the component asked for, once as a project that wants only the library
# and sets no build type (on Windows the component would need widl and wine's IDL files).
cmake -S "$here/subdir" -B "$work/subdir" -DMD5DIGEST_SOURCE_DIR="$here/../.." \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release -DMD5DIGEST_BUILD_COMPONENT=ON >/dev/null
cmake --build "$work/subdir" -j4 >/dev/null
"$work/subdir/consumer-cpp"
"$work/subdir/consumer-c"
cmake -S "$here/subdir" -B "$work/subdir-library" -DMD5DIGEST_SOURCE_DIR="$here/../.." \
  -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$work/subdir-library" -j4 >/dev/null
"$work/subdir-library/consumer-cpp"
echo "package: installed and consumed"
