#!/usr/bin/env bash
# The Windows tool under wine, with names no ANSI code page holds: digests against md5sum's of
# the same bytes, --check round trips, -r over such a folder, -s of non-ASCII text, paths past
# MAX_PATH, a name that is not UTF-8 in a list, and names shown on a console.
# Usage: windows_names_test.sh WINE TOOL_EXE   (WINE: the loader of the tool's bitness)
set -uo pipefail  # not -e: every check runs and reports
export LC_ALL=C.UTF-8 WINEDEBUG=${WINEDEBUG:--all}
wine=$1
tool=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
expect() {  # expect WHAT EXPECTED ACTUAL
  if [[ "$2" != "$3" ]]; then
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
run() { "$wine" "$tool" "$@"; }
digest() { md5sum <"$1" | cut -c1-32 | tr a-f A-F; }

name='grüße-日本.txt'
printf 'Grüße aus 日本\n' >"$name"
expect "digest of $name" "$(digest "$name")  $name" "$(run "$name")"

# --check, by a list whose own name is outside the ANSI code page too.
list='summen-ü-日本.md5'
run "$name" >"$list"
expect "check $list" "$name: OK" "$(run -c "$list")"
printf changed >"$name"
status=0
out=$(run -c "$list" 2>/dev/null) || status=$?
expect "check of a changed file" "$name: FAILED/1" "$out/$status"

# -r: the walk opens what it lists by the same wide names. Windows paths have backslashes,
# which the lines escape.
mkdir -p 'ordner-ü/b-日本'
printf a >'ordner-ü/a-ä.txt'
printf c >'ordner-ü/b-日本/c-ß.txt'
expected="\\$(digest 'ordner-ü/a-ä.txt')  ordner-ü\\\\a-ä.txt
\\$(digest 'ordner-ü/b-日本/c-ß.txt')  ordner-ü\\\\b-日本\\\\c-ß.txt"
expect "-r ordner-ü" "$expected" "$(run -r 'ordner-ü')"
run -r 'ordner-ü' >tree.md5
expect "check of the -r list" $'ordner-ü\\a-ä.txt: OK\nordner-ü\\b-日本\\c-ß.txt: OK' \
  "$(run -c tree.md5)"

# -s: each character of the UTF-16 text its one Windows-1252 byte.
text='grüße €“”'
cp1252=$(python3 -c 'import hashlib, sys; print(hashlib.md5(sys.argv[1].encode("cp1252")).hexdigest().upper())' "$text")
expect "-s $text" "$cp1252  \"$text\"" "$(run -s "$text")"
status=0
out=$(run -s '日本' 2>&1) || status=$?
expect "-s outside Windows-1252 fails" "1" "$status"
[[ $out == *"U+65E5"* ]] || expect "-s 日本 names the character" "*U+65E5*" "$out"

# Paths past MAX_PATH (260), relative and absolute, digested and checked.
part=$(printf 'l%.0s' {1..100})
long="$part/$part-ü/$part-日本"
mkdir -p "$long"
printf 'far down' >"$long/f.txt"
absolute="Z:$(tr / '\\' <<<"$work/$long/f.txt")"  # wine's Z: is /; winepath stops at 260
((${#absolute} > 300)) || expect "a long path" "over 300 characters" "${#absolute}"
expect "digest of a long relative path" "$(digest "$long/f.txt")  $long/f.txt" \
  "$(run "$long/f.txt")"
run "$absolute" >long.md5
expect "check of a long absolute path" "$absolute: OK" "$(run -c long.md5 | sed 's/^\\//')"

# The walk goes as deep as the files do, past MAX_PATH, and its names stay relative.
expected="\\$(digest "$long/f.txt")  $(sed 's/\//\\\\/g' <<<"$long")\\\\f.txt"
expect "-r down a long path" "$expected" "$(run -r "$part")"

# A listed name that is not UTF-8 names no Windows file: that entry fails, the others go on.
printf '%s  caf\xe9\n%s  a.txt\n' "$(digest "$list")" "$(printf a | md5sum | cut -c1-32)" >bad.md5
printf a >a.txt
status=0
out=$(run -c bad.md5 2>err.txt) || status=$?
expect "check of a name that is not UTF-8" $'caf\xe9: FAILED open or read\na.txt: OK/1' \
  "$out/$status"
grep -Eq 'Illegal byte sequence|Invalid or incomplete multibyte' err.txt ||
  expect "its message" "EILSEQ's" "$(cat err.txt)"

# A console is given UTF-16, which it shows as such: under a pseudo-terminal, wine's console
# writes it back in the terminal's UTF-8.
if command -v script >/dev/null; then
  out=$(script -qec "$(printf '%q ' "$wine" "$tool" "$name" missing-ü)" /dev/null | tr -d '\r' |
    sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g')
  expect "results and messages on a console" \
    "$(digest "$name")  $name"$'\n'"md5digest: missing-ü: No such file or directory" "$out"
fi

((failures == 0)) || exit 1
echo "windows names: digests, checks, -r, -s, long paths, console all as expected"
