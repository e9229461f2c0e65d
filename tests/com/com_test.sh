#!/usr/bin/env bash
# Registers the COM server under wine, runs the VBScript, JScript and C++ clients against it,
# unregisters it and checks that the registry holds none of its keys.
# Usage: com_test.sh DLL CLIENT_EXE
set -euo pipefail
dll=$(realpath "$1")
client=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'wine regsvr32 /u /s "$dll" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
printf abc > "$work/abc.txt"
win() { winepath -w "$1"; }

keys=('HKCR\CLSID\{61D10A91-53A9-4F19-AA39-14F078D5497C}' 'HKCR\md5digest.MD5'
      'HKCR\md5digest.MD5.1' 'HKCR\TypeLib\{A1ECC57E-318C-41B3-99A0-EC4FA80D8A05}'
      'HKCR\Interface\{2054B203-3171-49DA-8592-95429D04486B}')

wine regsvr32 /s "$(win "$dll")"
for key in "${keys[@]}"; do
  wine reg query "$key" >/dev/null 2>&1 || { echo "not registered: $key"; exit 1; }
done
wine reg query 'HKCR\CLSID\{61D10A91-53A9-4F19-AA39-14F078D5497C}\InprocServer32' /v ThreadingModel |
  grep -q Both

# wine's cscript exits 0 when a script stops on an error it does not catch: a script passed
# only if it says so.
script() {
  local out
  out=$(wine cscript //nologo "$(win "$here/$1")" "$(win "$work/abc.txt")" \
    "$(win "$work/missing.txt")")
  echo "$out"
  grep -q ': all passed' <<<"$out"
}
script test.vbs
script test.js
(cd "$(dirname "$dll")" && wine "$(win "$client")")

wine regsvr32 /u /s "$(win "$dll")"
for key in "${keys[@]}"; do
  if wine reg query "$key" >/dev/null 2>&1; then echo "left behind: $key"; exit 1; fi
done
echo "com: registered, used from VBScript, JScript and C++, unregistered"
