#!/usr/bin/env bash
# Registers the COM server under wine, runs the VBScript, JScript and C++ clients against its
# classes md5digest.MD5 and md5digest.Hasher, unregisters it and checks that the registry
# holds none of its keys.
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
      'HKCR\Interface\{2054B203-3171-49DA-8592-95429D04486B}'
      'HKCR\CLSID\{7474886C-6246-4EEC-A05C-95134BCC56CB}' 'HKCR\md5digest.Hasher'
      'HKCR\md5digest.Hasher.1' 'HKCR\Interface\{58137F17-1CBA-4E84-9E98-E3C6EC61DF96}')

wine regsvr32 /s "$(win "$dll")"
for key in "${keys[@]}"; do
  wine reg query "$key" >/dev/null 2>&1 || { echo "not registered: $key"; exit 1; }
done
for clsid in '{61D10A91-53A9-4F19-AA39-14F078D5497C}' '{7474886C-6246-4EEC-A05C-95134BCC56CB}'; do
  wine reg query "HKCR\\CLSID\\$clsid\\InprocServer32" /v ThreadingModel | grep -q Both
done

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

# md5digest.Hasher: a sparse file of 5 GiB with bytes past 4 GiB that a 32-bit offset would
# miss, md5sum's digest of it, and the texts whose digests Python gives.
big=$work/big.bin
truncate -s 5G "$big"
printf 'past 4 GiB' | dd of="$big" bs=1 seek=$((4 * 1024 ** 3 + 7)) conv=notrunc status=none
big_md5=$(md5sum "$big" | cut -d' ' -f1)
python3 "$here/hasher_cases.py" "$work/cases.txt"
hasher_script() {
  local out
  out=$(wine cscript //nologo "$(win "$here/$1")" "$(win "$work/cases.txt")" "$(win "$big")" \
    "$big_md5" "$(win "$work/abc.txt")" "$(win "$work/missing.txt")")
  echo "$out"
  grep -q ': all passed' <<<"$out"
}
hasher_script hasher.vbs
hasher_script hasher.js
# The examples users start from work as they say.
for example in hasher.vbs hasher.js; do
  out=$(wine cscript //nologo "$(win "$here/../../examples/windows/$example")" "$(win "$work/abc.txt")")
  echo "$out"
  grep -q '^file: *900150983CD24FB0D6963F7D28E17F72' <<<"$out"
  grep -q '^pieces: *900150983cd24fb0d6963f7d28e17f72 (3 bytes)' <<<"$out"
  grep -q '^error: *[56] ' <<<"$out"
done
(cd "$(dirname "$dll")" && wine "$(win "$client")")

wine regsvr32 /u /s "$(win "$dll")"
for key in "${keys[@]}"; do
  if wine reg query "$key" >/dev/null 2>&1; then echo "left behind: $key"; exit 1; fi
done
echo "com: registered, used from VBScript, JScript and C++, unregistered"
