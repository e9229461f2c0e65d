#!/usr/bin/env bash
# Start-up: one 4 KiB file hashed 100 times in a loop, as find -exec or a make rule calls the
# tool once a file, against md5sum doing the same, and a list of its one line checked (-c) 100
# times, as a download's checksum file is; rounds interleaved, medians, the load and the CPU
# beside them. Also the dynamic loader's relocations of each program.
#   bench/start_up.sh BUILD_DIR [ROUNDS]
# Needs bash 5 and md5sum.
set -euo pipefail
bench_name=start-up
source "$(dirname "$0")/timing.sh"

head -c 4096 /dev/urandom > "$work/small"
md5sum "$work/small" > "$work/small.md5"
[[ $("$tool" "$work/small" | cut -d' ' -f1) == $(md5sum "$work/small" | cut -d' ' -f1 | tr a-f A-F) ]] ||
  { echo "the tool differs from md5sum" >&2; exit 1; }

hundred() { echo "for _ in {1..100}; do $1; done"; }  # a case: 100 runs in a row
names=("one 4 KiB file, 100 runs" "-c of its one line, 100 runs")
ours=("$(hundred "\"$tool\" \"$work/small\"")" "$(hundred "\"$tool\" -c \"$work/small.md5\"")")
peer=("$(hundred "md5sum \"$work/small\"")" "$(hundred "md5sum -c \"$work/small.md5\"")")
targets=(1.25 1.25)

echo "CPU: $(cpu_words)"
echo "load before: $(load_average)"
declare -A times
for ((r = 0; r < runs; r++)); do time_round; done
echo "load after:  $(load_average)"
ratio_table 34
relocations() {
  LD_DEBUG=statistics "$@" "$work/small" 2>&1 >/dev/null |
    awk '/number of relocations:/ {n = $NF} END {print n}'
}
echo "relocations: ours $(relocations "$tool"), md5sum $(relocations md5sum)"
