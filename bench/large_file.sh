#!/usr/bin/env bash
# One large cached file: the Hasher's DigestFile (reading a chunk ahead while it hashes)
# against md5sum, runs interleaved, medians of each.
#   bench/large_file.sh BUILD_DIR [SIZE_MIB] [RUNS]
set -euo pipefail
program=$1/bench/md5digest-digest-file
size_mib=${2:-1024}
runs=${3:-7}
file=$(mktemp "${TMPDIR:-/tmp}/md5digest-large.XXXXXX")
trap 'rm -f "$file"' EXIT
head -c "$((size_mib << 20))" /dev/urandom > "$file"
cat "$file" > /dev/null  # cached

seconds() {  # wall time of one run, the output checked against md5sum's
  local start end out
  start=$(date +%s%N)
  out=$("$@" "$file")
  end=$(date +%s%N)
  [[ ${out%% *} == "$expected" ]] || { echo "wrong digest from $1: $out" >&2; exit 1; }
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

expected=$(md5sum "$file" | cut -d' ' -f1)
ours=() peer=()
for ((i = 0; i < runs; i++)); do
  ours+=("$(seconds "$program")")
  peer+=("$(seconds md5sum)")
done
o=$(printf '%s\n' "${ours[@]}" | median)
p=$(printf '%s\n' "${peer[@]}" | median)
printf '%-36s %10s %10s %8s %8s\n' "one ${size_mib} MiB file, cached (ms)" DigestFile md5sum ratio target
awk -v o="$o" -v p="$p" 'BEGIN {
  r = o / p
  printf "%-36s %10.1f %10.1f %8.3f %8s %s\n", "median of runs", o / 1000, p / 1000, r, "<=0.85",
         r <= 0.85 ? "met" : "MISSED"
}'
