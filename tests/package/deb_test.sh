#!/usr/bin/env bash
# The Debian packages as an administrator gets them, installed on this machine with dpkg (so
# as root, as CI runs it):
# - lintian finds no error and no warning (bar those a package's override explains) and, with
#   -I, no binary without Debian's hardening (hardening-no-*);
# - each package holds its part (the tool, the shared library by its soname, the development
#   files), has no maintainer script (the library's ldconfig trigger does their work) and
#   depends on what its binaries link and on the library it builds against;
# - installed together: ldconfig knows the library, md5digest on PATH digests as md5sum does,
#   man finds its page, bash completes its options, and a find_package(md5digest) project and
#   pkg-config builds (which leave the C++ standard to the consumer) link against /usr;
# - removed with dpkg -r, then installed again and purged with dpkg -P: dpkg forgets each
#   package (no state config-files), and no file, link or folder of theirs is left.
# Usage: deb_test.sh DEB...   (md5digest, libmd5digest-component1 and libmd5digest-dev)
set -euo pipefail
debs=()
for deb in "$@"; do debs+=("$(realpath "$deb")"); done
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
fail() { echo "deb: $*"; exit 1; }

declare -A deb_of=()
for deb in "${debs[@]}"; do deb_of[$(dpkg-deb -f "$deb" Package)]=$deb; done
tool=md5digest library=libmd5digest-component1 dev=libmd5digest-dev
packages=("$tool" "$library" "$dev")
for package in "${packages[@]}"; do
  [[ -n ${deb_of[$package]:-} ]] || fail "no package $package among: ${!deb_of[*]}"
done
((${#deb_of[@]} == 3)) || fail "packages other than ${packages[*]}: ${!deb_of[*]}"
version=$(dpkg-deb -f "${deb_of[$tool]}" Version)

# dpkg's record of a package: "ii " installed, "rc " removed but remembered, nothing if forgotten.
state() { dpkg-query -W -f '${db:Status-Abbrev}' "$1" 2>/dev/null || true; }
ours_installed=()
cleanup() {
  ((${#ours_installed[@]} == 0)) || dpkg -P "${ours_installed[@]}" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
for package in "${packages[@]}"; do
  [[ $(state "$package") == "" || $(state "$package") == un* ]] ||
    fail "$package is already known to dpkg ($(state "$package")): this test installs and" \
         "removes it; remove it first"
done

# lintian on the three at once, as it checks the packages of one source. Its -I hints are
# shown; an error or a warning without an override fails. (As root it also says that it is
# not recommended.)
status=0
report=$(lintian -I --fail-on error,warning "${debs[@]}" 2>&1) || status=$?
grep -v 'root privileges' <<<"$report" || true
((status == 0)) || fail "lintian reports errors or warnings"
! grep -q 'hardening-no-' <<<"$report" || fail "binaries built without Debian's hardening flags"

arch=$(dpkg-deb -f "${deb_of[$tool]}" Architecture)
multiarch=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
lib=usr/lib/$multiarch
contents() { dpkg-deb -c "${deb_of[$1]}" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep .; }
# What each package holds, and what it must not (each file in one package only).
expect_in() {
  local package=$1 path
  shift
  for path in "$@"; do
    grep -qx "/$path" <(contents "$package") || fail "$package has no /$path"
    for other in "${packages[@]}"; do
      [[ $other == "$package" ]] && continue
      ! grep -qx "/$path" <(contents "$other") || fail "$other has /$path, which is $package's"
    done
  done
}
expect_in "$tool" usr/bin/md5digest usr/share/man/man1/md5digest.1.gz \
  usr/share/bash-completion/completions/md5digest
expect_in "$library" "$lib/libmd5digest-component.so.1" "$lib/libmd5digest-component.so.1.0.0"
expect_in "$dev" "$lib/libmd5digest-component.so" "$lib/libmd5digest.a" \
  usr/include/md5digest/md5.h usr/include/md5digest/hasher.h usr/include/md5digest/component.h \
  "$lib/cmake/md5digest/md5digestConfig.cmake" "$lib/pkgconfig/md5digest.pc" \
  "$lib/pkgconfig/md5digest-component.pc"
for package in "${packages[@]}"; do
  expect_in "$package" "usr/share/doc/$package/copyright" "usr/share/doc/$package/changelog.gz"
  scripts=$(dpkg-deb --ctrl-tarfile "${deb_of[$package]}" | tar t |
    grep -E '/(preinst|postinst|prerm|postrm)$' || true)
  [[ -z $scripts ]] || fail "$package has maintainer scripts: $scripts"
done
triggers=$(dpkg-deb --ctrl-tarfile "${deb_of[$library]}" | tar xO ./triggers)
[[ $triggers == "activate-noawait ldconfig" ]] || fail "$library's triggers: '$triggers'"
grep -qx "libmd5digest-component 1 $library (>= $version)" \
  <(dpkg-deb --ctrl-tarfile "${deb_of[$library]}" | tar xO ./shlibs) ||
  fail "no shlibs entry for libmd5digest-component.so.1 in $library"
# Each package depends on the packages that hold the libraries its binaries need (NEEDED), as
# this machine has them.
owner() {
  local soname=$1 path
  [[ $soname == libmd5digest-component.so.1 ]] && { echo "$library"; return; }
  # The library of the packages' architecture, in its multiarch folder.
  path=$(ldconfig -p | awk -v soname="$soname" -v dir="/$multiarch/" \
    '$1 == soname && index($NF, dir) { print $NF; exit }')
  { dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")"; } | head -1 | sed 's/[:,].*//'
}
for package in "${packages[@]}"; do
  unpacked=$work/unpacked-$package
  dpkg-deb -x "${deb_of[$package]}" "$unpacked"
  depends=$(dpkg-deb -f "${deb_of[$package]}" Depends)
  while read -r soname; do
    needed=$(owner "$soname")
    [[ -n $needed ]] || fail "$package: no package on this machine holds $soname"
    [[ ", $depends," =~ ", $needed"[\ ,] ]] ||
      fail "$package's Depends: '$depends' (no $needed, for $soname)"
  done < <(find "$unpacked" -type f -exec readelf -d {} \; 2>/dev/null |
           sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)
done
depends=$(dpkg-deb -f "${deb_of[$dev]}" Depends)
[[ $depends == *"$library (= $version)"* ]] || fail "$dev's Depends: $depends (no $library)"

# Every path the packages install that is not here yet: all must be gone after removal.
for package in "${packages[@]}"; do contents "$package"; done | sort -u |
  while read -r path; do [[ -e $path || -L $path ]] || echo "$path"; done >"$work/new-paths"
grep -qx /usr/bin/md5digest "$work/new-paths" || fail "/usr/bin/md5digest is here already"
expect_gone() {
  local package path left
  for package in "${packages[@]}"; do
    [[ $(state "$package") == "" || $(state "$package") == un* ]] ||
      fail "$1: dpkg still has $package, in state '$(state "$package")'"
  done
  left=$(while read -r path; do [[ -e $path || -L $path ]] && echo "$path"; done \
    <"$work/new-paths" || true)
  [[ -z $left ]] || fail "$1: left behind: $(paste -sd ' ' <<<"$left")"
  cache=$(ldconfig -p)
  ! grep -q libmd5digest-component <<<"$cache" || fail "$1: ldconfig still lists the library"
}
install_all() {
  dpkg -i "${debs[@]}" >/dev/null || fail "dpkg -i failed"
  ours_installed=("${packages[@]}")
  for package in "${packages[@]}"; do
    [[ $(state "$package") == "ii " ]] || fail "$package: state '$(state "$package")' after dpkg -i"
  done
}

install_all
# (By /lib or /usr/lib, which are one folder where /usr is merged.)
# (ldconfig's list taken whole first: grep -q stops reading at a match, and pipefail would
# count the writer's broken pipe.)
cache=$(ldconfig -p)
grep -Eq "libmd5digest-component\.so\.1 .*=> (/usr)?/lib/$multiarch/libmd5digest-component\.so\.1$" <<<"$cache" ||
  fail "ldconfig does not list /$lib/libmd5digest-component.so.1 after the install"

# The tool from PATH, against md5sum.
[[ $(command -v md5digest) == /usr/bin/md5digest ]] || fail "md5digest on PATH: $(command -v md5digest)"
printf 'The quick brown fox jumps over the lazy dog' >"$work/fox.txt"
expected=$(cd "$work" && md5sum --tag fox.txt)
got=$(cd "$work" && md5digest --tag --lower fox.txt)
[[ $got == "$expected" ]] || fail "md5digest --tag --lower printed '$got', md5sum '$expected'"
md5digest -x >/dev/null || fail "md5digest -x failed"

# The manual page as man finds it, and as groff reads it.
[[ $(man -w md5digest) == /usr/share/man/man1/md5digest.1.gz ]] ||
  fail "man -w md5digest: $(man -w md5digest 2>&1)"
page=$(MANWIDTH=80 man -P cat md5digest 2>/dev/null) || fail "man md5digest failed"
grep -q -- '--lower' <<<"$page" || fail "man md5digest: no --lower"
warnings=$(zcat /usr/share/man/man1/md5digest.1.gz | groff -ww -z -man 2>&1)
[[ -z $warnings ]] || fail "the manual page: $warnings"

# The completion as bash-completion loads it on demand, by the command's name, then used.
loaded=$(bash -c 'source /usr/share/bash-completion/bash_completion
                  __load_completion md5digest && complete -p md5digest' 2>&1) ||
  fail "bash-completion did not load a completion for md5digest: $loaded"
bash "$here/../tool/completion_test.sh" /usr/share/bash-completion/completions/md5digest

# A find_package(md5digest) project, finding the package in /usr by itself.
cmake -S "$here/consumer" -B "$work/consumer" -DCMAKE_BUILD_TYPE=Release >/dev/null
found=$(sed -n 's/^md5digest_DIR:PATH=//p' "$work/consumer/CMakeCache.txt")
[[ $found == "/$lib/cmake/md5digest" ]] || fail "find_package(md5digest) found '$found'"
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer-cpp" >/dev/null
"$work/consumer/consumer-c" >/dev/null

# pkg-config, with the system's own search path: the paths are /usr's as installed (which
# pkg-config leaves out of the flags as the system's), and the C++ standard is the consumer's.
for pc in md5digest md5digest-component; do
  for variable in prefix=/usr libdir=/$lib includedir=/usr/include; do
    got=$(pkg-config --variable="${variable%%=*}" $pc)
    [[ $got == "${variable#*=}" ]] || fail "$pc.pc: ${variable%%=*} is '$got', not ${variable#*=}"
  done
done
cflags=$(pkg-config --cflags md5digest)
[[ $cflags != *-std=* ]] || fail "md5digest.pc's Cflags set the C++ standard: $cflags"
# shellcheck disable=SC2086
standard=$(c++ -std=c++23 $cflags -dM -E -x c++ /dev/null | sed -n 's/^#define __cplusplus //p')
((${standard%L} > 202002)) || fail "a C++23 consumer built with md5digest.pc's Cflags gets $standard"
# shellcheck disable=SC2046
c++ -std=c++20 -o "$work/pc-cpp" "$here/consumer/main.cpp" $(pkg-config --cflags --libs md5digest)
"$work/pc-cpp" >/dev/null
# shellcheck disable=SC2046
cc -o "$work/pc-c" "$here/consumer/main.c" $(pkg-config --cflags --libs md5digest-component)
"$work/pc-c" >/dev/null

dpkg -r "${packages[@]}" >/dev/null || fail "dpkg -r failed"
expect_gone "dpkg -r"
install_all
dpkg -P "${packages[@]}" >/dev/null || fail "dpkg -P failed"
ours_installed=()
expect_gone "dpkg -P"

for package in "${packages[@]}"; do
  echo "deb: $(basename "${deb_of[$package]}"), $(stat -c %s "${deb_of[$package]}") bytes"
done
echo "deb: lintian clean; installed by dpkg, the tool, its manual page and completion, and" \
     "find_package and pkg-config consumers work; removed and purged: nothing left"
