#!/usr/bin/env bash
# Peak resident memory of the tool digesting files of 1 MiB, 256 MiB and 4 GiB (sparse): it
# should not grow with the file.  Usage: bench/rss.sh PATH/TO/md5digest
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-10s %s\n' size "peak RSS (KiB)"
for size in 1M 256M 4G; do
  truncate -s "$size" "$work/f"
  rss=$(/usr/bin/time -f %M "$tool" "$work/f" 2>&1 >/dev/null | tail -1)
  printf '%-10s %s\n' "$size" "$rss"
done
