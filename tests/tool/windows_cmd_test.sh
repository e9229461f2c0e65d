#!/usr/bin/env bash
# The Windows tool as cmd runs it under wine, where the program sees `*.txt` as it was typed:
# wildcards in operands (names of several scripts, the order a Windows folder lists them, a
# folder part kept, a pattern that matches nothing, quoted patterns in a batch file, none in
# lists or --string), and lists written on Windows: `dir /b` piped to --files-from (CR LF),
# and Notepad's UTF-8 with its byte order mark for --files-from and -c.
# Usage: windows_cmd_test.sh WINE TOOL_EXE   (WINE: the loader of the tool's bitness)
set -uo pipefail  # not -e: every check runs and reports
export LC_ALL=C.UTF-8 WINEDEBUG=${WINEDEBUG:--all}
wine=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
cp "$2" "$work/files/md5digest.exe"
cd "$work/files"
err=$work/err.txt  # outside the folder the patterns list

failures=0
expect() {  # expect WHAT EXPECTED ACTUAL
  if [[ "$2" != "$3" ]]; then
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
# cmd /c md5digest ARGS...: out, err and status as "OUT|ERR|STATUS", CRs dropped.
in_cmd() {
  local status=0 out
  out=$("$wine" cmd /c md5digest.exe "$@" 2>"$err") || status=$?
  printf '%s|%s|%s' "$out" "$(tr -d '\r' <"$err")" "$status"
}
# The line md5digest prints for each name, in the order given.
lines() {
  local name sum
  for name in "$@"; do
    sum=$(md5sum <"${name//\\//}" | cut -c1-32 | tr a-f A-F)
    if [[ $name == *\\* ]]; then
      printf '\\%s  %s\n' "$sum" "${name//\\/\\\\}"
    else
      printf '%s  %s\n' "$sum" "$name"
    fi
  done
}
# The names, in the order a Windows folder lists them: by their upper-case UTF-16 code units
# (letters whose upper case is one character, as in the names here), then by their own.
windows_order() {
  python3 -c '
import sys
key = lambda n: (n.upper().encode("utf-16-be"), n.encode("utf-16-be"))
print("\n".join(sorted(sys.argv[1:], key=key)))' "$@"
}

# Names in Latin, Greek, Cyrillic, Hebrew, Arabic, Devanagari, CJK and outside the BMP.
names=(a.txt Zeta.txt _under.txt .dot.txt 'äpfel.txt' 'Ärger.TXT' 'élan.txt' 'αβγ.txt'
       'Ωμέγα.txt' 'яблоко.txt' 'Юг.Txt' 'שלום.txt' 'مرحبا.txt' 'नमस्ते.txt' '日本.txt'
       '中文-日本.txt' '😀.txt' 'x😀y.txt' 'notes.md')
for name in "${names[@]}"; do printf '%s\n' "$name" >"$name"; done
mkdir sub
printf 'c\n' >sub/c.txt
printf 'd\n' >sub/d.md

txt=()
for name in "${names[@]}"; do [[ ${name,,} == *.txt ]] && txt+=("$name"); done
mapfile -t txt_sorted < <(windows_order "${txt[@]}")

# Each: operands as cmd passes them, the names they stand for (in order).
cases=(
  '*.txt'          "$(printf '%s\n' "${txt_sorted[@]}")"
  '*.TXT'          "$(printf '%s\n' "${txt_sorted[@]}")"
  '*日本.txt'      $'中文-日本.txt\n日本.txt'
  '?.txt'          $'a.txt\n😀.txt'
  'x?y.txt'        'x😀y.txt'
  'Ä*'             "$(windows_order 'äpfel.txt' 'Ärger.TXT')"
  '*Я*'            "$(windows_order 'яблоко.txt')"
  'ю?.txt'         'Юг.Txt'
  '.*'             '.dot.txt'
  'sub\*'          $'sub\\c.txt\nsub\\d.md'
  'sub/*.md'       'sub/d.md'
  'notes.md *.md'  $'notes.md\nnotes.md'
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  read -ra operands <<<"${cases[i]}"
  mapfile -t expected <<<"${cases[i + 1]}"
  expect "cmd /c md5digest ${cases[i]}" "$(lines "${expected[@]}")||0" "$(in_cmd "${operands[@]}")"
done

# A pattern that matches nothing stays a name and fails as one; the others go on.
got=$(in_cmd a.txt 'none*.txt' 'sub\*.none' Zeta.txt)
expect "patterns that match nothing" "$(lines a.txt Zeta.txt)" "${got%%|*}"
[[ $got == *"'none*.txt':"*"'sub\\*.none':"*"|1" ]] ||
  expect "their messages and status" "'none*.txt': ... 'sub\\*.none': ...|1" "${got#*|}"

# A pattern in quotes is expanded too: the command line cannot tell. Batch files are read in
# the OEM code page, so this one is ASCII and its patterns reach the other names by `?`.
printf '@echo off\r\nmd5digest.exe "*.md" "??.txt" "?.txt"\r\n' >quoted.cmd
status=0
out=$("$wine" cmd /c quoted.cmd 2>/dev/null) || status=$?
mapfile -t two < <(windows_order '日本.txt' 'Юг.Txt')
expect "quoted patterns in a batch file" "$(lines notes.md "${two[@]}" a.txt '😀.txt')/0" \
  "$out/$status"

# --string's text and the names in lists are no operands: never expanded.
star=$(printf '*.txt' | md5sum | cut -c1-32 | tr a-f A-F)
expect "-s *.txt" "$star  \"*.txt\"||0" "$(in_cmd -s '*.txt')"
printf '%s  *.txt\r\n' "$star" >star.md5
got=$(in_cmd -c star.md5)
expect "a pattern in a -c list" "*.txt: FAILED open or read" "${got%%|*}"
printf '*.txt\r\n' >star.list
got=$(in_cmd --files-from=star.list)
expect "a pattern in a --files-from list" "|1" "${got%%|*}|${got##*|}"
[[ $got == *"'*.txt'"* ]] || expect "its message names it" "'*.txt': ..." "$got"
# The lists themselves may be named by a pattern, as any operand.
lines a.txt 'Юг.Txt' >sums-1.md5
lines '日本.txt' >sums-2.md5
expect "-c sums-?.md5" $'a.txt: OK\nЮг.Txt: OK\n日本.txt: OK||0' "$(in_cmd -c 'sums-?.md5')"

# `dir /b` ends each name with CR LF (and writes them in the OEM code page: ASCII names).
mkdir ascii
for name in one.txt Two.txt _three.txt; do printf '%s\n' "$name" >"ascii/$name"; done
printf '@echo off\r\ncd ascii\r\ndir /b *.txt | ..\\md5digest.exe --files-from=-\r\n' >listing.cmd
status=0
out=$("$wine" cmd /c listing.cmd 2>"$err") || status=$?
mapfile -t listed < <(cd ascii && "$wine" cmd /c dir /b '*.txt' | tr -d '\r')  # in its order
expect "dir /b | md5digest --files-from=-" "$(cd ascii && lines "${listed[@]}")/0/" \
  "$out/$status/$(cat "$err")"

# Notepad's UTF-8: a byte order mark, CR LF lines.
bom=$'\xEF\xBB\xBF'
printf '%s%s\r\n%s\r\n%s\r\n' "$bom" 'äpfel.txt' '日本.txt' '😀.txt' >notepad.txt
expect "--files-from a list with a byte order mark" \
  "$(lines 'äpfel.txt' '日本.txt' '😀.txt')||0" "$(in_cmd --files-from=notepad.txt)"
{ printf '%s' "$bom"; lines 'яблоко.txt' 'שלום.txt' | sed 's/$/\r/'; } >notepad.md5
expect "-c of a list with a byte order mark" $'яблоко.txt: OK\nשלום.txt: OK||0' \
  "$(in_cmd -c --strict notepad.md5)"

((failures == 0)) || exit 1
echo "windows cmd: wildcards, dir /b lists and Notepad's lists all as expected"
