#!/usr/bin/env bash
# The Debian package as a user gets it: lintian finds no error in it; it holds what it should
# (the tool, the C ABI library by its soname, headers, the CMake package and pkg-config files,
# the manual page, the bash completion, the licence) and depends on what its binaries link;
# unpacked into a scratch root, its tool digests as md5sum does, and a find_package(md5digest)
# project and pkg-config builds link against it.
# Usage: deb_test.sh DEB
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "deb: $*"; exit 1; }

# Its warnings are shown; an error fails. (As root, lintian also says that it is not
# recommended.)
status=0
report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
grep -v 'root privileges' <<<"$report" || true
((status == 0)) || fail "lintian reports errors"

arch=$(dpkg-deb -f "$deb" Architecture)
multiarch=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
lib=usr/lib/$multiarch
root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/md5digest "$lib/libmd5digest-component.so.1" "$lib/libmd5digest-component.so" \
            "$lib/libmd5digest.a" usr/include/md5digest/md5.h usr/include/md5digest/hasher.h \
            usr/include/md5digest/component.h "$lib/cmake/md5digest/md5digestConfig.cmake" \
            "$lib/pkgconfig/md5digest.pc" "$lib/pkgconfig/md5digest-component.pc" \
            usr/share/man/man1/md5digest.1.gz usr/share/bash-completion/completions/md5digest \
            usr/share/doc/md5digest/copyright usr/share/doc/md5digest/changelog.gz; do
  [[ -e $root/$file ]] || fail "no /$file"
done
soname=$(readelf -d "$root/$lib/libmd5digest-component.so.1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ $soname == libmd5digest-component.so.1 ]] || fail "the library's soname is '$soname'"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libstdc++6; do
  [[ $depends == *"$needed "* ]] || fail "Depends: $depends (no $needed)"
done
grep -q '^libmd5digest-component 1 md5digest' <(dpkg-deb --ctrl-tarfile "$deb" | tar xO ./shlibs) ||
  fail "no shlibs entry for libmd5digest-component.so.1"
warnings=$(zcat "$root/usr/share/man/man1/md5digest.1.gz" | groff -ww -z -man 2>&1)
[[ -z $warnings ]] || fail "the manual page: $warnings"

# The tool as installed, against md5sum.
printf 'The quick brown fox jumps over the lazy dog' > "$work/fox.txt"
expected=$(cd "$work" && md5sum --tag fox.txt)
got=$(cd "$work" && "$root/usr/bin/md5digest" --tag --lower fox.txt)
[[ $got == "$expected" ]] || fail "md5digest --tag --lower printed '$got', md5sum '$expected'"
"$root/usr/bin/md5digest" -x >/dev/null || fail "md5digest -x failed"
bash "$here/../tool/completion_test.sh" "$root/usr/share/bash-completion/completions/md5digest"

# Projects built against the unpacked root, as against /usr.
cmake -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root/usr" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer-cpp" >/dev/null
LD_LIBRARY_PATH=$root/$lib "$work/consumer/consumer-c" >/dev/null
export PKG_CONFIG_PATH=$root/$lib/pkgconfig PKG_CONFIG_LIBDIR=$root/$lib/pkgconfig
# shellcheck disable=SC2046
c++ -o "$work/pc-cpp" "$here/consumer/main.cpp" $(pkg-config --cflags --libs md5digest)
"$work/pc-cpp" >/dev/null
# shellcheck disable=SC2046
cc -o "$work/pc-c" "$here/consumer/main.c" $(pkg-config --cflags --libs md5digest-component)
LD_LIBRARY_PATH=$root/$lib "$work/pc-c" >/dev/null
echo "deb: $(basename "$deb"), $(stat -c %s "$deb") bytes: lintian clean of errors, unpacked," \
     "tool and find_package and pkg-config consumers work"
