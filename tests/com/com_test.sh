#!/usr/bin/env bash
# Registers the COM server machine-wide under wine, runs the VBScript, JScript and C++ clients
# against its classes md5digest.MD5 and md5digest.Hasher, unregisters it and checks that the
# registry holds none of its keys.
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
for id in "$clsid" "$hasher_clsid"; do
  "$wine" reg query "HKCR\\CLSID\\$id\\InprocServer32" /v ThreadingModel | grep -q Both
done

for script in test.vbs test.js; do
  run_script "$here/$script" "$wine" cscript
done

# md5digest.Hasher: a sparse file of 5 GiB with bytes past 4 GiB that a 32-bit offset would
# miss, md5sum's digest of it, and the texts whose digests Python gives.
big=$work/big.bin
truncate -s 5G "$big"
printf 'past 4 GiB' | dd of="$big" bs=1 seek=$((4 * 1024 ** 3 + 7)) conv=notrunc status=none
big_md5=$(md5sum "$big" | cut -d' ' -f1)
python3 "$here/hasher_cases.py" "$work/cases.txt"
for script in hasher.vbs hasher.js; do
  out=$("$wine" cscript //nologo "$(win "$here/$script")" "$(win "$work/cases.txt")" \
    "$(win "$big")" "$big_md5" "$(win "$work/abc.txt")" "$(win "$work/missing.txt")" | tr -d '\r')
  echo "$out"
  grep -q ': all passed' <<<"$out"
done
# The examples users start from work as they say.
for example in hasher.vbs hasher.js; do
  out=$("$wine" cscript //nologo "$(win "$here/../../examples/windows/$example")" \
    "$(win "$work/abc.txt")" | tr -d '\r')
  echo "$out"
  grep -q '^file: *900150983CD24FB0D6963F7D28E17F72' <<<"$out"
  grep -q '^pieces: *900150983cd24fb0d6963f7d28e17f72 (3 bytes)' <<<"$out"
  grep -q '^error: *[56] ' <<<"$out"
done
run_client "$(dirname "$dll")" "$(win "$client")"

"$wine" regsvr32 /u /s "$(win "$dll")"
expect_none HKCR "left behind"
"$wine" regsvr32 /u /s "$(win "$dll")" || { echo "a second regsvr32 /u failed"; exit 1; }
echo "com: registered, used from VBScript, JScript and C++, unregistered"
