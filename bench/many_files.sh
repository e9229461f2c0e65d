#!/usr/bin/env bash
# The tool against md5sum on many files and on one large file, cached, runs interleaved, medians
# of each; then the peak resident memory of each case of ours, and the multi-buffer kernel's
# cycles a byte when the benchmark binary is built (-DMD5DIGEST_BUILD_BENCH=ON).
#   bench/many_files.sh BUILD_DIR [RUNS]
# Needs bash 5, python3 (only to make the files quickly), GNU time (/usr/bin/time), md5sum, find
# and xargs. The cases take about 2.2 GB in TMPDIR.
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
tool=$build/tools/md5digest
[[ -x $tool ]] || { echo "no $tool: build the tool first" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/md5digest-many.XXXXXX")
trap 'rm -rf "$work"' EXIT

# 64 files of 16 MiB; 20,000 files of 4 KiB in 100 folders, with their md5sum list; 1 GiB.
python3 - "$work" <<'EOF'
import os, sys
work = sys.argv[1]
os.makedirs(f"{work}/large")
for i in range(64):
    with open(f"{work}/large/f{i:02}", "wb") as f:
        f.write(os.urandom(16 << 20))
for d in range(100):
    os.makedirs(f"{work}/small/d{d:03}")
    for i in range(200):
        with open(f"{work}/small/d{d:03}/f{i:03}", "wb") as f:
            f.write(os.urandom(4096))
with open(f"{work}/one", "wb") as f:
    for _ in range(64):
        f.write(os.urandom(16 << 20))
EOF
cd "$work"
find small -type f | sort | xargs md5sum > small.md5
sync  # no write-back of the new files while the runs are timed
cat large/* small/*/* one > /dev/null  # cached

# The cases: a name, our command, the peer's.
names=("64 files x 16 MiB, default -j" "20,000 files x 4 KiB, -r" "-c of the 20,000 files"
       "one 1 GiB file")
ours=("\"$tool\" large/*" "\"$tool\" -r small" "\"$tool\" -c small.md5" "\"$tool\" one")
peer=("cd large && ls | xargs -P8 -n8 md5sum" "find small -type f | xargs -P8 -n2500 md5sum"
      "md5sum -c small.md5" "md5sum one")
targets=(0.35 0.70 0.18 0.85)

# Our digests and verdicts agree with md5sum's before anything is timed.
digests() { eval "$1" | cut -d' ' -f1 | tr a-f A-F | sort; }
same() { diff <(digests "$1") <(digests "$2") > /dev/null; }
for i in 0 1 3; do same "${ours[i]}" "${peer[i]}" || { echo "differs: ${names[i]}" >&2; exit 1; }; done
eval "${ours[2]}" > /dev/null || { echo "our -c fails" >&2; exit 1; }

micros() {  # wall time of one run, without a process started to read the clock
  local start=${EPOCHREALTIME/[.,]/}
  eval "$1" > /dev/null
  echo $((${EPOCHREALTIME/[.,]/} - start))
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

declare -A times
for ((r = 0; r < runs; r++)); do
  for i in "${!names[@]}"; do
    times[o$i]+="$(micros "${ours[i]}") "
    times[p$i]+="$(micros "${peer[i]}") "
  done
done

printf '%-34s %10s %10s %8s %8s %10s\n' "work (median of $runs, ms)" ours md5sum ratio target \
  "peak RSS"
for i in "${!names[@]}"; do
  o=$(printf '%s\n' ${times[o$i]} | median)
  p=$(printf '%s\n' ${times[p$i]} | median)
  rss=$(eval "/usr/bin/time -f %M ${ours[i]}" 2>&1 >/dev/null | tail -1)
  awk -v n="${names[i]}" -v o="$o" -v p="$p" -v t="${targets[i]}" -v m="$rss" 'BEGIN {
    r = o / p
    printf "%-34s %10.1f %10.1f %8.3f %8s %7.1f MB %s\n", n, o / 1000, p / 1000, r, "<=" t,
           m / 1000, (r <= t && m <= 16000) ? "met" : "MISSED"
  }'
done

bench=$build/bench/md5digest-bench
if [[ -x $bench ]]; then
  "$bench" --benchmark_filter='Single_16x1MiB|Multi_16x1MiB|Lanes|Clock' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
    sed -n '/^16 messages/,$p'
fi
