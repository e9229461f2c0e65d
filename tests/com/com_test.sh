#!/usr/bin/env bash
# Registers the COM server machine-wide under wine, runs the VBScript, JScript and C++ clients
# against it, unregisters it and checks that the registry holds none of its keys.
# Usage: com_test.sh WINE DLL CLIENT_EXE   (WINE: the loader of the DLL's bitness)
set -euo pipefail
wine=$1
dll=$(realpath "$2")
client=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
work=$(mktemp -d)
trap '"$wine" regsvr32 /u /s "$(win "$dll")" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
printf abc > "$work/abc.txt"

"$wine" regsvr32 /s "$(win "$dll")"
expect_all HKCR "not registered"
"$wine" reg query "HKCR\\CLSID\\$clsid\\InprocServer32" /v ThreadingModel | grep -q Both

for script in test.vbs test.js; do
  run_script "$here/$script" "$wine" cscript
done
(cd "$(dirname "$dll")" && "$wine" "$(win "$client")")

"$wine" regsvr32 /u /s "$(win "$dll")"
expect_none HKCR "left behind"
"$wine" regsvr32 /u /s "$(win "$dll")" || { echo "a second regsvr32 /u failed"; exit 1; }
echo "com: registered, used from VBScript, JScript and C++, unregistered"
