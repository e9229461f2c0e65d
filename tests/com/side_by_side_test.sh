#!/usr/bin/env bash
# The 32-bit and 64-bit servers registered machine-wide side by side in a 64-bit wine prefix:
# each bitness's hosts find their own DLL (an in-process server of the other bitness cannot
# load at all), and removing either one first leaves the other working, its interfaces
# marshalled between apartments too.
# Usage: side_by_side_test.sh WINE32 DLL32 WINE64 DLL64 CLIENT32 CLIENT64 (the C++ clients of
# each build); exits 77 (skipped) without DLL32 or CLIENT32.
set -euo pipefail
wine32=$1
wine64=$3
for peer in "$2" "$5"; do
  [[ -f $peer ]] || { echo "no 32-bit build at $peer: run the win32 preset first"; exit 77; }
done
dll32=$(realpath "$2")
dll64=$(realpath "$4")
client32=$(realpath "$5")
client64=$(realpath "$6")
here=$(cd "$(dirname "$0")" && pwd)
wine=$wine64
source "$here/common.sh"
work=$(mktemp -d)
trap '"$wine64" regsvr32 /u /s "$(win "$dll64")" >/dev/null 2>&1 || true
      "$wine32" regsvr32 /u /s "$(win "$dll32")" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
printf abc > "$work/abc.txt"
cat > "$work/probe.vbs" <<'VBS'
On Error Resume Next
Set md5 = CreateObject("md5digest.MD5")
If Err.Number = 0 Then WScript.Echo md5.DigestStrToHexStr("abc") Else WScript.Echo Err.Number
VBS

server_of() {  # the DLL registered in the view of loader $1
  "$1" reg query "HKCR\\CLSID\\$clsid\\InprocServer32" /ve 2>/dev/null |
    sed -n 's/.*REG_SZ *//p' | tr -d '\r'
}
typelib_platforms() {
  "$wine64" reg query "HKCR\\TypeLib\\$libid\\1.0\\0" 2>/dev/null | tr -d '\r' |
    grep -o 'win[0-9]*$' | sort | tr '\n' ' '
}
probe() { "$1" cscript //nologo "$(win "$work/probe.vbs")" | tr -d '\r'; }
expect() {
  [[ $2 == "$3" ]] || { echo "$1: got '$2', expected '$3'"; exit 1; }
}
abc=900150983CD24FB0D6963F7D28E17F72

register_both() {
  "$wine32" regsvr32 /s "$(win "$dll32")"
  "$wine64" regsvr32 /s "$(win "$dll64")"
  expect "32-bit view" "$(server_of "$wine32")" "$(win "$dll32")"
  expect "64-bit view" "$(server_of "$wine64")" "$(win "$dll64")"
  expect "type library" "$(typelib_platforms)" "win32 win64 "
}
# Objects of both classes called through proxies from another apartment by the client of
# loader $1's bitness, $2.
marshal() { "$1" "$(win "$2")" marshal | tr -d '\r' || true; }
marshalled="marshalled: IHasher 00000000 abc, IMD5 00000000 abc"

register_both
for loader in "$wine32" "$wine64"; do
  run_script "$here/test.vbs" "$loader" cscript
  "$loader" cscript //nologo "$(win "$here/../../examples/windows/hasher.vbs")" \
    "$(win "$work/abc.txt")" | grep -q "^file: *$abc" || { echo "md5digest.Hasher: $loader"; exit 1; }
done
expect "32-bit marshalling" "$(marshal "$wine32" "$client32")" "$marshalled"
expect "64-bit marshalling" "$(marshal "$wine64" "$client64")" "$marshalled"

# Removing the server of bitness $1 first: its hosts find none (429: cannot create object),
# and those of bitness $2 still create their objects (by the ProgID both registrations share)
# and marshal them (by the interfaces' keys of their view); then removing that one too.
declare -A loader_of=([32]=$wine32 [64]=$wine64) dll_of=([32]=$dll32 [64]=$dll64)
declare -A client_of=([32]=$client32 [64]=$client64)
remove_first() {
  local gone=$1 kept=$2
  local after="after /u of the $gone-bit server"
  "${loader_of[$gone]}" regsvr32 /u /s "$(win "${dll_of[$gone]}")"
  expect "$gone-bit host $after" "$(probe "${loader_of[$gone]}")" 429
  expect "$kept-bit host $after" "$(probe "${loader_of[$kept]}")" $abc
  expect "type library $after" "$(typelib_platforms)" "win$kept "
  expect "$kept-bit marshalling $after" \
    "$(marshal "${loader_of[$kept]}" "${client_of[$kept]}")" "$marshalled"
  "${loader_of[$kept]}" regsvr32 /u /s "$(win "${dll_of[$kept]}")"
  expect "$kept-bit host after both /u" "$(probe "${loader_of[$kept]}")" 429
  expect_none HKCR "left behind in the 64-bit view"
  wine=$wine32 expect_none HKCR "left behind in the 32-bit view"
}
remove_first 64 32
register_both
remove_first 32 64
echo "com side by side: each bitness finds its own server; removing either keeps the other"
