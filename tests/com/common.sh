# Sourced by the COM tests: the server's keys and helpers around one wine loader.
# The caller sets wine: `wine` runs the 32-bit programs of a prefix, wine64 the 64-bit ones;
# each sees its own registry view, as on 64-bit Windows.
export WINEDEBUG=${WINEDEBUG:--all}

clsid='{61D10A91-53A9-4F19-AA39-14F078D5497C}'
libid='{A1ECC57E-318C-41B3-99A0-EC4FA80D8A05}'
iid='{2054B203-3171-49DA-8592-95429D04486B}'
hasher_clsid='{7474886C-6246-4EEC-A05C-95134BCC56CB}'
hasher_iid='{58137F17-1CBA-4E84-9E98-E3C6EC61DF96}'
# Every key registration writes, relative to a Classes root (HKCR, ...\Software\Classes).
keys=("CLSID\\$clsid" 'md5digest.MD5' 'md5digest.MD5.1' "TypeLib\\$libid" "Interface\\$iid"
      "CLSID\\$hasher_clsid" 'md5digest.Hasher' 'md5digest.Hasher.1' "Interface\\$hasher_iid")

win() { winepath -w "$1"; }

# Runs a test script (test.vbs, test.js) on the test's two files, $work/abc.txt and
# $work/missing.txt, with the cscript command that follows it. wine's cscript exits 0 when a
# script stops on an error it does not catch, so a script passed only if it says so.
run_script() {
  local script=$1 out
  shift
  out=$("$@" //nologo "$(win "$script")" "$(win "$work/abc.txt")" "$(win "$work/missing.txt")" |
    tr -d '\r')
  echo "$out"
  grep -q ': all passed' <<<"$out"
}
# Runs the C++ client (a path wine can run) in folder $1 with the loader $wine. An unhandled
# fault can end a program under wine with status 0: the client passed only if it says so.
run_client() {
  local out
  out=$(cd "$1" && "$wine" "$2" | tr -d '\r')
  echo "$out"
  grep -q '^c++ client: all passed' <<<"$out"
}
has_key() { "$wine" reg query "$1" >/dev/null 2>&1; }

# Fails unless none of the keys is under root (HKCR, HKCU\Software\Classes, ...).
expect_none() {
  local root=$1 what=$2 key
  for key in "${keys[@]}"; do
    if has_key "$root\\$key"; then echo "$what: $root\\$key"; exit 1; fi
  done
}
expect_all() {
  local root=$1 what=$2 key
  for key in "${keys[@]}"; do
    has_key "$root\\$key" || { echo "$what: $root\\$key"; exit 1; }
  done
}

# The keys under root as reg export writes them, with root's name taken out: the same text for
# the same registration under any Classes root.
export_keys() {
  local root=$1 key file
  file=$(mktemp)
  for key in "${keys[@]}"; do
    rm -f "$file"
    "$wine" reg export "$root\\$key" "$(win "$file")" /y >/dev/null 2>&1 || continue
    iconv -f UTF-16LE -t UTF-8 "$file" | tr -d '\r' | sed -e 1d -e 's/^\[[^]]*\\Classes\\/[/'
  done
  rm -f "$file"
}
