#!/usr/bin/env bash
# The Windows Installer packages as users install them, in a 64-bit wine prefix:
# - the Registry table's keys are those DllRegisterServer writes (regsvr32 of both DLLs at the
#   same paths), bar the type library's FLAGS and HELPDIR, whose values are the registrar's;
# - each package installed silently: its files in its folders, 64-bit and 32-bit cscript (as
#   the package serves them) create md5digest.MD5 and md5digest.Hasher and digest grüße.txt as
#   md5sum does, and md5digest.exe runs from PATH;
# - across the four packages, Windows Installer's component rules hold (msi_rules.py);
# - installed twice, a rebuild of the same version (a new ProductCode, the same components)
#   over it, and a newer version over that, leaves one product;
# - installed side by side, either removed first: x64 then x86, x86 removed, then x64; x86 then
#   x64, x64 removed: the one left works and keeps its files and registry values as it had
#   them alone; the same with the two per-user packages;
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
made_user_view=
cleanup() {
  local msi
  for msi in "${installed[@]}"; do "$wine64" msiexec /x "$(win "$msi")" /qn >/dev/null 2>&1 || true; done
  # The prefix as it was: wine's per-user registration by regsvr32 (tests/com/user_test.sh)
  # differs once the user's 32-bit view is there.
  [[ -z $made_user_view ]] ||
    "$wine64" reg delete 'HKCU\Software\Classes\Wow6432Node' /f >/dev/null 2>&1 || true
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
# And the 32-bit view of the user's classes, HKCU\Software\Classes\Wow6432Node: wine makes it
# only when something asks, and until then writes a 32-bit component's per-user keys into the
# 64-bit view, which 64-bit Windows never does.
prime_prefix() {
  mkdir -p "$drive/windows/Installer"
  if ! "$wine64" reg query 'HKCU\Software\Classes\Wow6432Node' >/dev/null 2>&1; then
    "$wine64" reg add 'HKCU\Software\Classes\Wow6432Node' /f >/dev/null
    made_user_view=1
  fi
  printf '\r\n' >"$work/empty.vbs"
  "$wine64" cscript //nologo "$(win "$work/empty.vbs")" >/dev/null 2>&1 || true
  "$wine32" cscript //nologo "$(win "$work/empty.vbs")" >/dev/null 2>&1 || true
}

python3 "$here/msi_rules.py" "$(package x64)" "$(package x86)" "$(package x64-user)" \
  "$(package x86-user)" || fail "the packages break Windows Installer's component rules"

prime_prefix
tidy_path
snapshot before

# The Registry table against DllRegisterServer: both DLLs registered by regsvr32 at the
# paths the x64 package installs them to, then by the package.
classes_keys() {
  python3 - "$work/$1.reg" <<'PY' | sort -u
import re, sys
ours = re.compile(r"md5digest\.|61D10A91|7474886C|2054B203|58137F17|A1ECC57E", re.I)
for block in open(sys.argv[1], encoding="utf-8", errors="replace").read().split("\n\n"):
    lines = block.strip().split("\n")
    if lines[0].startswith("[") and ours.search(lines[0]) and "Installer" not in lines[0]:
        # Keys in either view as one: 64-bit Windows keeps one key for both views but CLSID's
        # and Interface's, where wine keeps some in each (ProgIDs; HKCU's type library).
        key = re.sub(r"\\\\wow6432node(?=\\\\(?!clsid\\\\|interface\\\\))", "",
                     lines[0].lower())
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
# The same version built again, as a release rebuilt: a product of its own (ProductCode *)
# that replaces the one installed.
product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
mkdir "$work/rebuilt"
cmake -DSTAGE="$stage" -DVERSION="$version" -DOUT="$work/rebuilt" -DPACKAGES=x64 \
  -P "$here/../../cmake/windows-msi.cmake" >/dev/null
rebuilt=$work/rebuilt/md5digest-$version-x64.msi
[[ $(product_code "$rebuilt") != "$(product_code "$x64")" ]] ||
  fail "the rebuilt package has the first one's ProductCode"
diff <(msiinfo export "$x64" Component) <(msiinfo export "$rebuilt" Component) ||
  fail "the rebuilt package's components (>) differ from the first one's (<)"
install "$rebuilt"
snapshot rebuilt
[[ $(products rebuilt) == "\"DisplayName\"=\"md5digest $version (64-bit)\"" ]] ||
  fail "$version rebuilt over $version: Programs and Features lists: $(products rebuilt)"
expect_classes "$version rebuilt over $version" "$wine64" "$wine32"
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
echo "msi x64: installed twice, rebuilt over itself, $newer_version over $version: one product;" \
     "removed: nothing left"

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

# Two products side by side, the one left after the other's removal as it was alone: its
# files, its registry values (ours_keys: every value of ours, but Windows Installer's own
# bookkeeping and PATH) and its classes.
ours_keys() {
  python3 - "$work/$1.reg" <<'PY'
import re, sys
ours = re.compile(r"md5digest|61D10A91|7474886C|2054B203|58137F17|A1ECC57E", re.I)
for block in open(sys.argv[1], encoding="utf-8", errors="replace").read().split("\n\n"):
    lines = block.strip().split("\n")
    if lines[0].startswith("[") and ours.search(block) and "Installer" not in lines[0] \
            and "Uninstall" not in lines[0] and "Session Manager" not in lines[0] \
            and lines[0] != "[Environment]":
        for line in lines[1:] or ["(key)"]:
            print(lines[0], line)
PY
}
files_of() { grep -i md5digest "$work/$1.files" | grep -v -i -e '^./windows' || true; }
expect_alone() {
  local alone=$1 now=$2 what=$3
  diff <(ours_keys "$alone") <(ours_keys "$now") ||
    fail "$what: the registry values differ from those of $alone alone (<) as above (>)"
  diff <(files_of "$alone") <(files_of "$now") ||
    fail "$what: the files differ from those of $alone alone (<) as above (>)"
}
install "$x64"
install "$x86"
uninstall "$x86"
snapshot x64-after-x86
expect_alone x64 x64-after-x86 "x64 then x86, x86 removed"
expect_classes "x64 then x86, x86 removed" "$wine64" "$wine32"
uninstall "$x64"
snapshot x64-x86-removed
expect_as before x64-x86-removed "x64 then x86, x86 removed, x64 removed"
install "$x86"
install "$x64"
uninstall "$x64"
snapshot x86-after-x64
expect_alone x86 x86-after-x64 "x86 then x64, x64 removed"
expect_classes "x86 then x64, x64 removed" "$wine32"
uninstall "$x86"
snapshot x86-x64-removed
expect_as before x86-x64-removed "x86 then x64, x64 removed, x86 removed"
echo "msi x64 and x86 side by side: either removed first, the other as it was alone;" \
     "both removed: nothing left"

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
      "$folder (x86)/md5digest-component.dll"
    expect_tool_on_path "$name"
  else
    expect_files "$name" "$folder (x86)/md5digest-component.dll" "$folder (x86)/md5digest.exe"
  fi
  grep -q -i -E "$server_keys" "$WINEPREFIX/user.reg" || fail "$name: no class under HKCU"
  ! grep -i -E "$server_keys" "$WINEPREFIX/system.reg" || fail "$name wrote the keys above under HKLM"
  # The per-machine package's keys, with its folders as the per-user package's (each 32-bit
  # component's keys in the 32-bit view, as under HKLM).
  classes_keys "$machine" | python3 -c '
import sys
user = sys.argv[1]
programs = "C:\\\\users\\\\%s\\\\AppData\\\\Local\\\\Programs\\\\md5digest" % user
for line in sys.stdin:
    line = line.replace("C:\\\\Program Files (x86)\\\\md5digest", programs + " (x86)")
    line = line.replace("C:\\\\Program Files\\\\md5digest", programs)
    print(line, end="")
' "$user" | sort >"$work/$name.expected"
  classes_keys "$name" | sort >"$work/$name.keys"
  diff "$work/$name.expected" "$work/$name.keys" ||
    fail "$name: its keys under HKCU (>) differ from the $machine package's under HKLM (<)"
  uninstall "$msi"
  snapshot "$name-removed"
  expect_as before "$name-removed" "$name removed"
  echo "msi $name: installed under the user's Programs folder and HKCU only, the keys of" \
       "$machine's; removed: nothing left"
done
# The two per-user packages side by side, either removed first: they share the 32-bit server's
# folder and component, as x64 and x86 do.
for order in "x64-user x86-user" "x86-user x64-user"; do
  read -r first second <<<"$order"
  install "$(package "$first")"
  install "$(package "$second")"
  uninstall "$(package "$second")"
  snapshot "$first-after-$second"
  expect_alone "$first" "$first-after-$second" "$first then $second, $second removed"
  uninstall "$(package "$first")"
  snapshot "$first-$second-removed"
  expect_as before "$first-$second-removed" "$first then $second, $second removed, $first removed"
done
echo "msi x64-user and x86-user side by side: either removed first, the other as it was" \
     "alone; both removed: nothing left"
installed=()
echo "msi: every package installed, used and removed cleanly"
