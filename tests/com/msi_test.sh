#!/usr/bin/env bash
# The Windows Installer packages as users install them, in a 64-bit wine prefix:
# - the Registry table's keys are those DllRegisterServer writes (regsvr32 of both DLLs at the
#   same paths), bar the type library's FLAGS and HELPDIR, whose values are the registrar's;
# - each package installed silently: its files in its folders, 64-bit and 32-bit cscript (as
#   the package serves them) create md5digest.MD5 and md5digest.Hasher and digest grüße.txt as
#   md5sum does, and md5digest.exe runs from PATH;
# - installed twice, and a newer version over it, leaves one product;
# - per-user packages write under HKCU and the user's Programs folder only;
# - after each uninstall, the registry and drive C are as before (the registry as wine keeps
#   it, less key timestamps; empty PATH entries, which wine leaves where one was removed, and
#   the device timestamps wine renews, ignored).
# Usage: msi_test.sh DIR VERSION
#   DIR holds md5digest-VERSION-{x64,x86,x64-user,x86-user}.msi and stage/md5digest-VERSION-windows.
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX to a 64-bit wine prefix}"
dir=$(realpath "$1")
version=$2
here=$(cd "$(dirname "$0")" && pwd)
wine32=${WINE32:-wine}
wine64=${WINE64:-/usr/lib/wine/wine64}
wine=$wine64
source "$here/common.sh"
stage=$dir/stage/md5digest-$version-windows
drive=$WINEPREFIX/drive_c
work=$(mktemp -d)
installed=()
cleanup() {
  local msi
  for msi in "${installed[@]}"; do "$wine64" msiexec /x "$(win "$msi")" /qn >/dev/null 2>&1 || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "msi: $*"; exit 1; }
package() { echo "$dir/md5digest-$version-$1.msi"; }

# wine's msiexec leaves the separator of a PATH entry it removes, and its cmd searches PATH only
# up to an empty entry: the prefix's PATHs without empty entries before each install (Windows
# removes the separator too).
tidy_path() {
  local key value
  for key in 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' \
             'HKCU\Environment'; do
    value=$("$wine64" reg query "$key" /v PATH 2>/dev/null | tr -d '\r' |
      sed -n 's/^ *PATH *REG_[A-Z_]* *//p') || true
    [[ $value == *";;"* || $value == *";" || $value == ";"* ]] || continue
    value=$(sed -E 's/;;+/;/g; s/^;//; s/;$//' <<<"$value")
    "$wine64" reg add "$key" /v PATH /t REG_EXPAND_SZ /d "$value" /f >/dev/null
  done
}
install() {
  local msi=$1
  shift
  tidy_path
  "$wine64" msiexec /i "$(win "$msi")" /qn "$@" || fail "msiexec /i $(basename "$msi") failed ($?)"
  installed+=("$msi")
}
uninstall() {
  "$wine64" msiexec /x "$(win "$1")" /qn || fail "msiexec /x $(basename "$1") failed ($?)"
}

# The registry and the files of drive C, as text to compare.
snapshot() {
  wineserver -w  # the registry reaches its files when the server ends
  local hive
  for hive in system user; do
    sed -E -e 's/^(\[.*\]) [0-9]+$/\1/' -e '/^#time=/d' -e '/^"DriverDateData"=/d' \
        -e '/^"PATH"=/{s/;;+/;/g;s/;"$/"/}' "$WINEPREFIX/$hive.reg"
  done |
    # Keys with no values that name nothing of ours are containers Windows keeps or drops as
    # it likes (Windows Installer's bookkeeping made at its first install of each kind,
    # Classes\CLSID emptied by an earlier test's per-user registration): no product's. An
    # empty key of ours, or any key with values, still counts.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         !(NF == 1 && tolower($0) !~ /md5digest|61d10a91|7474886c|2054b203|58137f17|a1ecc57e/)' \
      >"$work/$1.reg"
  (cd "$drive" && find . -path ./windows -prune -o -print && find windows/Installer) |
    sort >"$work/$1.files"
}
expect_as() {
  local before=$1 now=$2 what=$3
  if ! diff -q "$work/$before.reg" "$work/$now.reg" >/dev/null ||
     ! diff -q "$work/$before.files" "$work/$now.files" >/dev/null; then
    diff "$work/$before.reg" "$work/$now.reg" | head -20 || true
    diff "$work/$before.files" "$work/$now.files" | head -20 || true
    fail "$what: the registry or drive C is not as before"
  fi
}
# The products installed, by their entries in Programs and Features.
products() {
  awk 'BEGIN { RS = "" } /^\[[^]]*\\\\Uninstall\\\\/ && /"DisplayName"="md5digest / {
    if (match($0, /"DisplayName"="[^"]*"/)) print substr($0, RSTART, RLENGTH) }' "$work/$1.reg"
}

file=$work/grüße.txt
printf 'The quick brown fox jumps over the lazy dog' >"$file"
digest=$(md5sum "$file" | cut -c1-32 | tr a-f A-F)
printf '%s\r\n' 'Set md5 = CreateObject("md5digest.MD5")' \
  'Set hasher = CreateObject("md5digest.Hasher")' \
  'WScript.Echo md5.DigestFileToHexStr(WScript.Arguments(0))' \
  'WScript.Echo hasher.DigestFile(WScript.Arguments(0))' >"$work/classes.vbs"
# Both classes from each loader given: 64-bit and/or 32-bit cscript.
expect_classes() {
  local what=$1 loader got
  shift
  for loader in "$@"; do
    got=$("$loader" cscript //nologo "$(win "$work/classes.vbs")" "$(win "$file")" 2>&1 |
      tr -d '\r' | paste -sd ' ') || true
    [[ $got == "$digest $digest" ]] ||
      fail "$what, $(basename "$loader") cscript: '$got', not md5sum's $digest twice"
  done
}
expect_tool_on_path() {
  local got
  got=$("$wine64" cmd /c md5digest "$(win "$file")" 2>&1 | tr -d '\r' | cut -c2-33) || true
  [[ $got == "$digest" ]] || fail "$1: md5digest from PATH printed '$got', not $digest"
}
expect_files() {
  local path
  for path in "${@:2}"; do [[ -f $drive/$path ]] || fail "$1: no C:/$path"; done
}

# What a new wine prefix makes only at its first use, and Windows has before any product is
# installed: Windows Installer's folder, and the type library cscript registers when it first
# runs. Made first, so that "before" and "after" differ only by what the packages leave.
prime_prefix() {
  mkdir -p "$drive/windows/Installer"
  printf '\r\n' >"$work/empty.vbs"
  "$wine64" cscript //nologo "$(win "$work/empty.vbs")" >/dev/null 2>&1 || true
  "$wine32" cscript //nologo "$(win "$work/empty.vbs")" >/dev/null 2>&1 || true
}

prime_prefix
tidy_path
snapshot before

# The Registry table against DllRegisterServer: both DLLs registered by regsvr32 at the
# paths the x64 package installs them to, then by the package.
classes_keys() {
  python3 - "$work/$1.reg" <<'PY'
import re, sys
ours = re.compile(r"md5digest\.|61D10A91|7474886C|2054B203|58137F17|A1ECC57E", re.I)
for block in open(sys.argv[1], encoding="utf-8", errors="replace").read().split("\n\n"):
    lines = block.strip().split("\n")
    if lines[0].startswith("[") and ours.search(lines[0]) and "Installer" not in lines[0]:
        key = lines[0].lower()
        for line in lines[1:] or ["(key)"]:
            # The type library's FLAGS (wine's RegisterTypeLib adds FHASDISKIMAGE) and HELPDIR
            # (a folder of one bitness or the other, with or without its final backslash).
            if key.endswith(("\\\\flags]", "\\\\helpdir]")):
                line = "(value)"
            print(key, line)
PY
}
x64_dir=$drive/"Program Files"/md5digest x86_dir=$drive/"Program Files (x86)"/md5digest
mkdir -p "$x64_dir" "$x86_dir"
cp "$stage/x64/md5digest-component.dll" "$x64_dir/"
cp "$stage/x86/md5digest-component.dll" "$x86_dir/"
"$wine64" regsvr32 /s "$(win "$x64_dir/md5digest-component.dll")"
"$wine32" regsvr32 /s "$(win "$x86_dir/md5digest-component.dll")"
snapshot regsvr32
"$wine64" regsvr32 /u /s "$(win "$x64_dir/md5digest-component.dll")"
"$wine32" regsvr32 /u /s "$(win "$x86_dir/md5digest-component.dll")"
rm -r "$x64_dir" "$x86_dir"
snapshot unregistered
expect_as before unregistered "regsvr32 /u"

x64=$(package x64)
install "$x64"
snapshot x64
classes_keys regsvr32 >"$work/regsvr32.keys"
classes_keys x64 >"$work/x64.keys"
diff "$work/regsvr32.keys" "$work/x64.keys" ||
  fail "the x64 package's registry values differ from regsvr32's (<) as above (>)"
expect_files x64 "Program Files/md5digest/md5digest-component.dll" \
  "Program Files/md5digest/md5digest.exe" "Program Files (x86)/md5digest/md5digest-component.dll"
expect_classes x64 "$wine64" "$wine32"
expect_tool_on_path x64
[[ $(products x64) == "\"DisplayName\"=\"md5digest $version (64-bit)\"" ]] ||
  fail "x64: Programs and Features lists: $(products x64)"
echo "msi x64: installed, registry as regsvr32's, both bitnesses' classes and the tool work"

install "$x64"
snapshot x64-twice
(($(products x64-twice | wc -l) == 1)) || fail "installed twice: $(products x64-twice)"
# A newer version, from the same sources, over it.
IFS=. read -r major minor patch <<<"$version"
newer_version=$major.$minor.$((patch + 1))
cmake -DSTAGE="$stage" -DVERSION="$newer_version" -DOUT="$work" -DPACKAGES=x64 \
  -P "$here/../../cmake/windows-msi.cmake" >/dev/null
newer=$work/md5digest-$newer_version-x64.msi
install "$newer"
snapshot newer
[[ $(products newer) == "\"DisplayName\"=\"md5digest $newer_version (64-bit)\"" ]] ||
  fail "$newer_version over $version: Programs and Features lists: $(products newer)"
expect_classes "$newer_version over $version" "$wine64" "$wine32"
uninstall "$newer"
snapshot x64-removed
expect_as before x64-removed "x64 removed"
echo "msi x64: installed twice, $newer_version over $version: one product; removed: nothing left"

# Without the PATH entry (ADDLOCAL names the features to install).
install "$x64" ADDLOCAL=Program
snapshot x64-no-path
grep -q 'md5digest' <(grep '^"PATH"=' "$work/x64-no-path.reg") && fail "ADDLOCAL=Program: on PATH"
uninstall "$x64"

x86=$(package x86)
install "$x86"
snapshot x86
expect_files x86 "Program Files (x86)/md5digest/md5digest-component.dll" \
  "Program Files (x86)/md5digest/md5digest.exe"
expect_classes x86 "$wine32"
uninstall "$x86"
snapshot x86-removed
expect_as before x86-removed "x86 removed"
echo "msi x86: installed, 32-bit classes work; removed: nothing left"

# Per user: the files under the user's Programs folder, the same keys as the package for every
# user writes, but under HKCU's classes (user.reg) and none under HKLM's (system.reg). Wine's
# COM does not create objects from per-user keys (tests/com/user_test.sh), so here the
# registry is compared, not used.
user=$(cd "$drive/users" && ls -d */ | grep -v -x -e 'Public/' | head -1)
user=${user%/}
server_keys='^\[Software\\\\Classes\\\\(Wow6432Node\\\\)?(CLSID\\\\\{(61D10A91|7474886C)|md5digest\.|Typelib\\\\\{A1ECC57E|Interface\\\\\{(2054B203|58137F17))'
for name in x64-user x86-user; do
  msi=$(package "$name")
  machine=${name%-user}
  install "$msi"
  snapshot "$name"
  folder="users/$user/AppData/Local/Programs/md5digest"
  if [[ $name == x64-user ]]; then
    expect_files "$name" "$folder/md5digest-component.dll" "$folder/md5digest.exe" \
      "$folder/x86/md5digest-component.dll"
    expect_tool_on_path "$name"
  else
    expect_files "$name" "$folder/md5digest-component.dll" "$folder/md5digest.exe"
  fi
  grep -q -i -E "$server_keys" "$WINEPREFIX/user.reg" || fail "$name: no class under HKCU"
  ! grep -i -E "$server_keys" "$WINEPREFIX/system.reg" || fail "$name wrote the keys above under HKLM"
  # The per-machine package's keys, with its folders as the per-user package's. (For the x86
  # package's 32-bit component, wine writes HKLM's keys into the 32-bit view, Wow6432Node, but
  # HKCU's into the 64-bit one, where 64-bit Windows puts them in the 32-bit view too.)
  classes_keys "$machine" | python3 -c '
import sys
user, arch = sys.argv[1:]
programs = "C:\\\\users\\\\%s\\\\AppData\\\\Local\\\\Programs\\\\md5digest" % user
x86 = programs + ("\\\\x86" if arch == "x64" else "")
for line in sys.stdin:
    line = line.replace("C:\\\\Program Files (x86)\\\\md5digest", x86)
    line = line.replace("C:\\\\Program Files\\\\md5digest", programs)
    if arch == "x86":
        line = line.replace("[software\\\\classes\\\\wow6432node\\\\", "[software\\\\classes\\\\")
    print(line, end="")
' "$user" "$machine" | sort >"$work/$name.expected"
  classes_keys "$name" | sort >"$work/$name.keys"
  diff "$work/$name.expected" "$work/$name.keys" ||
    fail "$name: its keys under HKCU (>) differ from the $machine package's under HKLM (<)"
  uninstall "$msi"
  snapshot "$name-removed"
  expect_as before "$name-removed" "$name removed"
  echo "msi $name: installed under the user's Programs folder and HKCU only, the keys of" \
       "$machine's; removed: nothing left"
done
installed=()
echo "msi: every package installed, used and removed cleanly"
