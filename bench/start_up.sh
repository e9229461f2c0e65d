#!/usr/bin/env bash
# Start-up: one 4 KiB file hashed 100 times in a loop, as find -exec or a make rule calls the
# tool once a file, against md5sum doing the same; rounds interleaved, medians, the load and
# the CPU beside them. Also the dynamic loader's relocations of each program.
#   bench/start_up.sh BUILD_DIR [ROUNDS]
# Needs bash 5 and md5sum.
set -euo pipefail
bench_name=start-up
source "$(dirname "$0")/timing.sh"

head -c 4096 /dev/urandom > "$work/small"
loop() {  # microseconds for 100 runs of the command on the file
  local start=${EPOCHREALTIME/[.,]/} i
  for ((i = 0; i < 100; i++)); do "$@" "$work/small" > /dev/null; done
  echo $((${EPOCHREALTIME/[.,]/} - start))
}
[[ $("$tool" "$work/small" | cut -d' ' -f1) == $(md5sum "$work/small" | cut -d' ' -f1 | tr a-f A-F) ]] ||
  { echo "the tool differs from md5sum" >&2; exit 1; }

echo "CPU: $(cpu_words)"
echo "load before: $(load_average)"
ours=() peer=()
for ((r = 0; r < runs; r++)); do
  ours+=("$(loop "$tool")")
  peer+=("$(loop md5sum)")
done
echo "load after:  $(load_average)"
o=$(printf '%s\n' "${ours[@]}" | median)
p=$(printf '%s\n' "${peer[@]}" | median)
awk -v o="$o" -v p="$p" -v n="$runs" 'BEGIN {
  printf "one 4 KiB file, 100 runs (median of %d rounds): ours %.1f ms, md5sum %.1f ms, %.3f" \
         " (target <=1.25) %s\n", n, o / 1000, p / 1000, o / p, o / p <= 1.25 ? "met" : "MISSED"
}'
relocations() {
  LD_DEBUG=statistics "$@" "$work/small" 2>&1 >/dev/null |
    awk '/number of relocations:/ {n = $NF} END {print n}'
}
echo "relocations: ours $(relocations "$tool"), md5sum $(relocations md5sum)"
