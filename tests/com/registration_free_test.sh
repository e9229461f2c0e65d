#!/usr/bin/env bash
# Registration-free COM under wine, with none of the server's keys in the registry: the C++
# client and a copy of cscript.exe, each with an application manifest that depends on the
# assembly md5digest.component, find the class through md5digest.component.manifest beside
# the DLL in their folder.
# Usage: registration_free_test.sh WINE DLL CLIENT_EXE
set -euo pipefail
wine=$1
dll=$(realpath "$2")
client=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf abc > "$work/abc.txt"
app=$work/app
mkdir "$app"

expect_none HKCR "registered, so this would not test registration-free activation"
manifest=$(dirname "$dll")/md5digest.component.manifest
identity=$(grep -o '<assemblyIdentity [^>]*>' "$manifest")
cp "$dll" "$manifest" "$app/"
cp "$client" "$app/client.exe"
# The cscript.exe of the loader's bitness (System32 is the 32-bit one for 32-bit programs).
"$wine" cmd /c copy 'C:\windows\system32\cscript.exe' "$(win "$app")\\cscript.exe" >/dev/null
for exe in client cscript; do
  cat > "$app/$exe.exe.manifest" <<XML
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <dependency><dependentAssembly>$identity</dependentAssembly></dependency>
</assembly>
XML
done

for script in test.vbs test.js; do
  run_script "$here/$script" "$wine" "$(win "$app/cscript.exe")"
done
run_client "$app" client.exe

# Without the application manifest, nothing finds the class.
rm "$app/cscript.exe.manifest"
cat > "$work/probe.vbs" <<'VBS'
On Error Resume Next
CreateObject "md5digest.MD5"
WScript.Echo Err.Number
VBS
got=$("$wine" "$(win "$app/cscript.exe")" //nologo "$(win "$work/probe.vbs")" | tr -d '\r')
[[ $got == 429 ]] || { echo "created without a manifest: $got"; exit 1; }
expect_none HKCR "registered by the test"
echo "com registration-free: cscript and the C++ client, by their manifests alone"
