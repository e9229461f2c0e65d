#!/usr/bin/env bash
# The bash completion as bash-completion loads it: sourced, then called as bash calls it for a
# command line typed so far, which it completes at its end.
# Usage: completion_test.sh COMPLETION_FILE
set -euo pipefail
completion=$(realpath "$1")
helpers=/usr/share/bash-completion/bash_completion
if [[ ! -f $helpers ]]; then
  echo "bash-completion is not installed: no $helpers; skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir photos
touch photos.md5 photos-2024.md5 notes.txt

set +eu  # bash-completion's functions assume neither
source "$helpers"
source "$completion"
set -eu
compopt() { :; }  # only inside a completion that bash itself started

# Splits a typed line into COMP_WORDS as bash does ('=' is in COMP_WORDBREAKS, so it is a word
# of its own), calls the function bash-completion registered and prints COMPREPLY, sorted.
complete_line() {
  COMP_LINE=$1
  COMP_POINT=${#COMP_LINE}
  read -ra COMP_WORDS <<<"${COMP_LINE//=/ = }"
  [[ $COMP_LINE == *" " || $COMP_LINE == *"=" ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  local function
  function=$(complete -p md5digest | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  set +eu
  "$function" md5digest "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  set -eu
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

failed=0
# typed line (<sp>: a space at its end) | what it completes to, sorted (__JOBS__: 1 2 4 8 and
# the number of processors)
while IFS='|' read -r line expected; do
  line=${line%"${line##*[! ]}"} expected=${expected#"${expected%%[! ]*}"}
  [[ $line == *"<sp>" ]] && line="${line%<sp>} "
  [[ $expected == __JOBS__ ]] && expected=$(printf '%s\n' 1 2 4 8 "$(nproc)" | sort -u | paste -sd ' ')
  got=$(complete_line "$line")
  if [[ $got != "$expected" ]]; then
    printf 'completion of "%s": got "%s", expected "%s"\n' "$line" "$got" "$expected"
    failed=1
  fi
done <<'CASES'
md5digest --che                | --check
md5digest --no-p               | --no-progress
md5digest --st                 | --status --strict --string=
md5digest -c phot              | photos photos-2024.md5 photos.md5
md5digest -c photos-           | photos-2024.md5
md5digest --check=             |
md5digest --jobs=4             | 4
md5digest -j<sp>               | __JOBS__
md5digest --string=ab          |
md5digest -s<sp>               |
md5digest --help<sp>           |
md5digest -r notes.txt ph      | photos photos-2024.md5 photos.md5
md5digest --files-from=no      | notes.txt
md5digest --files0-from=pho    | photos photos-2024.md5 photos.md5
md5digest --audit=photos.      | photos.md5
md5digest --etag=6             | 64MiB
md5digest --etag=1             | 128MiB 16MiB 1GiB
md5digest --eta                | --etag --etag=
md5digest --match=photos.      | photos.md5
md5digest --no-match photos-   | photos-2024.md5
md5digest --no-                | --no-match= --no-progress
CASES
exit $failed
