#!/usr/bin/env bash
# Per-user registration (regsvr32 /n /i:user) under wine: it writes under
# HKCU\Software\Classes exactly the keys that machine-wide registration writes under
# HKLM\Software\Classes, changes nothing machine-wide, and /u /n /i:user removes them all.
# Wine's COM does not activate from per-user keys, so this checks the registry, not activation.
# Usage: user_test.sh WINE DLL
set -euo pipefail
wine=$1
dll=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
work=$(mktemp -d)
machine='HKLM\Software\Classes'
user='HKCU\Software\Classes'
trap '"$wine" regsvr32 /u /s /n /i:user "$(win "$dll")" >/dev/null 2>&1 || true
      "$wine" regsvr32 /u /s "$(win "$dll")" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# Machine-wide registration, for comparison, stays in place throughout.
expect_none HKCR "registered before the test"
"$wine" regsvr32 /s "$(win "$dll")"
export_keys "$machine" > "$work/machine.txt"
grep -q "InprocServer32" "$work/machine.txt"

# HKEY_LOCAL_MACHINE\Software, both views.
snapshot() { "$wine" reg export 'HKLM\Software' "$(win "$work/$1.reg")" /y >/dev/null; }
snapshot before
"$wine" regsvr32 /s /n /i:user "$(win "$dll")"
snapshot after
cmp -s "$work/before.reg" "$work/after.reg" ||
  { echo "per-user registration changed HKLM\\Software"; exit 1; }
export_keys "$user" > "$work/user.txt"
diff -u "$work/machine.txt" "$work/user.txt" ||
  { echo "per-user registration differs from machine-wide (- machine, + user)"; exit 1; }

"$wine" regsvr32 /u /s /n /i:user "$(win "$dll")"
expect_none "$user" "left behind"
export_keys "$machine" > "$work/machine-after.txt"
diff -u "$work/machine.txt" "$work/machine-after.txt" ||
  { echo "per-user unregistration changed the machine-wide registration"; exit 1; }

if "$wine" regsvr32 /s /n /i:nobody "$(win "$dll")"; then
  echo "DllInstall took an unknown command line"; exit 1
fi
expect_none "$user" "written for an unknown command line"
echo "com per-user: the machine's keys under HKCU, nothing machine-wide, all removed"
