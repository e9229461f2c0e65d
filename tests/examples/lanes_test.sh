#!/bin/bash
# examples/lanes.cpp on more files than it has lanes, of sizes around its 64 KiB buffer, and
# a name that does not open: md5sum agrees with every line, each file has one, and the failure
# is reported and ends the run with status 1 after the others.
set -u
example=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
names=()
for size in 0 1 55 56 64 65535 65536 65537 200000 $(seq 100 100 3000); do
  head -c "$size" /dev/urandom >"$dir/f$size"
  names+=("$dir/f$size")
done
"$example" "${names[@]:0:5}" "$dir/missing" "${names[@]:5}" >"$dir/out" 2>"$dir/err"
status=$?
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$status" -eq 1 ] || fail "status $status, not 1"
grep -q "missing" "$dir/err" || fail "no error names the missing file: $(cat "$dir/err")"
[ "$(wc -l <"$dir/out")" -eq "${#names[@]}" ] || fail "$(wc -l <"$dir/out") digests for ${#names[@]} files"
[ "$(cut -d' ' -f3- "$dir/out" | sort | uniq | wc -l)" -eq "${#names[@]}" ] || fail "a file digested twice"
md5sum --check --strict --quiet "$dir/out" || fail "md5sum disagrees"
echo "ok: ${#names[@]} files"
