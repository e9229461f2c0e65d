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
loop() {  # microseconds for 100 runs of the command
  local start=${EPOCHREALTIME/[.,]/} i
  for ((i = 0; i < 100; i++)); do "$@" > /dev/null; done
  echo $((${EPOCHREALTIME/[.,]/} - start))
}
[[ $("$tool" "$work/small" | cut -d' ' -f1) == $(md5sum "$work/small" | cut -d' ' -f1 | tr a-f A-F) ]] ||
  { echo "the tool differs from md5sum" >&2; exit 1; }

echo "CPU: $(cpu_words)"
echo "load before: $(load_average)"
(cd "$work" && md5sum small > small.md5)
ours=() peer=() ours_c=() peer_c=()
for ((r = 0; r < runs; r++)); do
  ours+=("$(loop "$tool" "$work/small")")
  peer+=("$(loop md5sum "$work/small")")
  ours_c+=("$(cd "$work" && loop "$tool" -c small.md5)")
  peer_c+=("$(cd "$work" && loop md5sum -c small.md5)")
done
echo "load after:  $(load_average)"
row() {  # what, ours' times and md5sum's
  local o p
  o=$(printf '%s\n' $2 | median)
  p=$(printf '%s\n' $3 | median)
  awk -v w="$1" -v o="$o" -v p="$p" -v n="$runs" 'BEGIN {
    printf "%s, 100 runs (median of %d rounds): ours %.1f ms, md5sum %.1f ms, %.3f" \
           " (target <=1.25) %s\n", w, n, o / 1000, p / 1000, o / p, o / p <= 1.25 ? "met" : "MISSED"
  }'
}
row "one 4 KiB file" "${ours[*]}" "${peer[*]}"
row "-c of its one line" "${ours_c[*]}" "${peer_c[*]}"
relocations() {
  LD_DEBUG=statistics "$@" "$work/small" 2>&1 >/dev/null |
    awk '/number of relocations:/ {n = $NF} END {print n}'
}
echo "relocations: ours $(relocations "$tool"), md5sum $(relocations md5sum)"
