#!/usr/bin/env bash
# The Windows release bundle as its users get it: unpacked, both DLLs registered machine-wide
# with the regsvr32 of their bitness, the examples a host here runs give the digests they
# should (the md5digest.MD5 and md5digest.Hasher examples in VBScript and JScript with each
# bitness's cscript, the C++ client built as its header says for each bitness and run with none
# of the compiler's DLLs), and unregistering leaves none of the server's keys.
# wine's cscript exits 0 after an error the script does not catch, so every output is compared.
# Usage: bundle_test.sh ZIP   (in a 64-bit WINEPREFIX; WINE64 names the 64-bit loader)
set -euo pipefail
# It registers the server machine-wide: never in the default prefix, which may be a user's.
: "${WINEPREFIX:?set WINEPREFIX to a 64-bit wine prefix}"
zip=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
wine32=${WINE32:-wine}
wine64=${WINE64:-/usr/lib/wine/wine64}
wine=$wine64
source "$here/common.sh"
work=$(mktemp -d)
root=$work/$(basename "$zip" .zip)
unregister() {
  "$wine64" regsvr32 /u /s "$(win "$root/x64/md5digest-component.dll")" >/dev/null 2>&1 || true
  "$wine32" regsvr32 /u /s "$(win "$root/x86/md5digest-component.dll")" >/dev/null 2>&1 || true
}
trap 'unregister; rm -rf "$work"' EXIT
fail() { echo "bundle: $*"; exit 1; }

(cd "$work" && cmake -E tar xf "$zip")
[[ -d $root ]] || fail "the zip holds no folder $(basename "$root")"
for file in md5digest.tlb README.md include/md5digest_com.h include/md5digest_com_i.c \
            include/md5digest/component.h examples/md5.vbs examples/md5.js \
            examples/md5_client.cpp examples/hasher.vbs examples/hasher.js \
            examples/md5digest.bas; do
  [[ -f $root/$file ]] || fail "no $file"
done
declare -A mingw=([x86]=i686 [x64]=x86_64) assembly_arch=([x86]=x86 [x64]=amd64)
for folder in x86 x64; do
  for file in md5digest-component.dll md5digest.exe md5digest.component.manifest \
              libmd5digest-component.dll.a md5digest-component.def; do
    [[ -f $root/$folder/$file ]] || fail "no $folder/$file"
  done
  for file in md5digest-component.dll md5digest.exe; do
    [[ -z $("${mingw[$folder]}-w64-mingw32-nm" "$root/$folder/$file" 2>/dev/null) ]] ||
      fail "$folder/$file is not stripped"
  done
  # What keeps the DLL small is that it names files natively and links none of the standard
  # library's std::filesystem, locales or streams: any of them brings the rest (a 1.2-1.4 MB DLL).
  dll_size=$(stat -c %s "$root/$folder/md5digest-component.dll")
  ((dll_size < 768 * 1024)) ||
    fail "$folder/md5digest-component.dll is $dll_size bytes: 768 KiB or more"
  echo "bundle $folder: md5digest-component.dll $dll_size bytes," \
       "md5digest.exe $(stat -c %s "$root/$folder/md5digest.exe") bytes"
  grep -q "processorArchitecture=\"${assembly_arch[$folder]}\"" \
    "$root/$folder/md5digest.component.manifest" || fail "$folder's manifest: wrong architecture"
done

# A file by a name outside ASCII, and what the MD5 examples print for it.
file=$work/grüße.txt
printf 'The quick brown fox jumps over the lazy dog' > "$file"
file_digest=$(md5sum "$file" | cut -c1-32 | tr a-f A-F)
md5_expected="text:   900150983CD24FB0D6963F7D28E17F72
file:   $file_digest
pieces: 900150983CD24FB0D6963F7D28E17F72
error:  6"

# What the md5digest.Hasher examples print (hasher.vbs or hasher.js), from Python's codecs.
hasher_expected() {
  python3 - "$1" "$file" <<'PY'
import hashlib, sys
def md5(data, case=str.upper):
    return case(hashlib.md5(data).hexdigest())
with open(sys.argv[2], "rb") as f:
    file = md5(f.read())
abc = md5(b"abc", str.lower)
text, greeting, japan = "message digest", "Gr\u00fc\u00dfe", "\u65e5\u672c"
lines = {
    "hasher.vbs": [f"utf-8:        {md5(text.encode())}",
                   f"windows-1252: {md5(text.encode('cp1252'))}",
                   f"utf-16le:     {md5(text.encode('utf-16-le'))}"],
    "hasher.js": [f"utf-8:        {md5(greeting.encode())}",
                  f"windows-1252: {md5(greeting.encode('cp1252'))}",
                  f"932:          {md5(japan.encode('cp932'))}"],
}[sys.argv[1]]
error = {"hasher.vbs": 5, "hasher.js": 6}[sys.argv[1]]
print("\n".join([f"file:         {file}", *lines, f"bytes:        {abc}",
                 f"pieces:       {abc} (3 bytes)", f"error:        {error}"]))
PY
}

# The compiler line md5_client.cpp's header gives for mingw-w64, its continuation joined on.
client_build_line() {
  tr -d '\r' <"$root/examples/md5_client.cpp" |
    sed -n '/^\/\/   x86_64-w64-mingw32-g++ /{N;s/\n\/\/ */ /;s/^\/\/ *//;p;q}'
}

# Compares what a command printed with what it should print; an error line's description is
# left out, its number kept.
expect_output() {
  local what=$1 expected=$2 got
  shift 2
  got=$("$@" 2>&1 | tr -d '\r' | sed 's/^\(error: *-\{0,1\}[0-9]*\) .*/\1/') || true
  [[ $got == "$expected" ]] || fail "$what printed:
$got
instead of:
$expected"
}

"$wine32" regsvr32 /s "$(win "$root/x86/md5digest-component.dll")"
"$wine64" regsvr32 /s "$(win "$root/x64/md5digest-component.dll")"
for folder in x86 x64; do
  loader=$wine32
  [[ $folder == x64 ]] && loader=$wine64
  for example in md5.vbs md5.js hasher.vbs hasher.js; do
    expected=$md5_expected
    [[ $example == hasher.* ]] && expected=$(hasher_expected "$example")
    expect_output "$folder $example" "$expected" \
      "$loader" cscript //nologo "$(win "$root/examples/$example")" "$(win "$file")"
  done
  # The C++ client as its header says to build it, in the examples folder, with the compiler
  # of this bitness; it must run there alone, with none of the compiler's DLLs.
  read -ra build <<<"$(client_build_line)"
  [[ ${build[0]} == x86_64-w64-mingw32-g++ ]] || fail "md5_client.cpp gives no mingw-w64 line"
  build[0]=${mingw[$folder]}-w64-mingw32-g++
  rm -f "$root/examples/md5_client.exe"
  (cd "$root/examples" && "${build[@]}") || fail "$folder: md5_client.cpp does not build as" \
    "its header says: ${build[*]}"
  imports=$("${mingw[$folder]}-w64-mingw32-objdump" -p "$root/examples/md5_client.exe" |
    sed -n 's/^\s*DLL Name: //p')
  grep -Eiq 'libgcc|libstdc|winpthread' <<<"$imports" &&
    fail "$folder md5_client.exe needs the compiler's DLLs:" $imports
  expect_output "$folder md5_client" "$md5_expected" bash -c 'cd "$1" && shift && exec "$@"' - \
    "$root/examples" "$loader" md5_client.exe "$(win "$file")"
  echo "bundle $folder: VBScript, JScript and C++ examples"
done

unregister
expect_none HKCR "left behind in the 64-bit view"
wine=$wine32 expect_none HKCR "left behind in the 32-bit view"
echo "bundle: unpacked, registered, every runnable example right for x86 and x64, unregistered"
