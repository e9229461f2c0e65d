#!/usr/bin/env bash
# The tool against md5sum on many files and on one large file, cached, runs interleaved, medians
# of each: with the default workers against md5sum run in parallel by xargs, with one worker
# against md5sum alone, and the tool at each number of workers; then the peak resident memory of
# each case of ours, and the multi-buffer kernel's cycles a byte when the benchmark binary is
# built (-DMD5DIGEST_BUILD_BENCH=ON).
#   bench/many_files.sh BUILD_DIR [RUNS]
# Needs bash 5, python3 (only to make the files quickly), GNU time (/usr/bin/time), md5sum, find
# and xargs. The cases take about 2.6 GB in TMPDIR.
set -euo pipefail
bench_name=many
source "$(dirname "$0")/timing.sh"

# 64 files of 16 MiB; 20,000 files of 4 KiB in 100 folders, with their md5sum list; 100,000
# files of 0-4 KiB in 100 folders; 1,000 files of 1-4 KiB listed 1,000 times each; 1 GiB.
python3 "$(dirname "$0")/trees.py" "$work" large small mixed thousand one
cd "$work"
find small -type f | sort | xargs md5sum > small.md5
md5sum thousand/* > thousand.md5
for _ in $(seq 1000); do cat thousand.md5; done > million.md5
sync  # no write-back of the new files while the runs are timed
find large small mixed thousand one -type f -print0 | xargs -0 cat > /dev/null  # cached

# The cases: a name, our command, the peer's, the target of ours / the peer's.
names=("64 files x 16 MiB, default -j" "20,000 files x 4 KiB, -r" "100,000 files x 0-4 KiB, -r"
       "-c of the 20,000 files" "-c of 1,000,000 lines" "one 1 GiB file"
       "-j1: 64 files x 16 MiB" "-j1: 20,000 files, -r" "-j1: -c of the 20,000 files"
       "-j1: -c of 1,000,000 lines" "-j1: one 1 GiB file")
ours=("\"$tool\" large/*" "\"$tool\" -r small" "\"$tool\" -r mixed" "\"$tool\" -c small.md5"
      "\"$tool\" -c million.md5" "\"$tool\" one"
      "\"$tool\" -j1 large/*" "\"$tool\" -j1 -r small" "\"$tool\" -j1 -c small.md5"
      "\"$tool\" -j1 -c million.md5" "\"$tool\" -j1 one")
peer=("cd large && ls | xargs -P8 -n8 md5sum" "find small -type f | xargs -P8 -n2500 md5sum"
      "find mixed -type f | xargs -P8 -n2500 md5sum" "md5sum -c small.md5" "md5sum -c million.md5"
      "md5sum one"
      "md5sum large/*" "find small -type f | xargs md5sum" "md5sum -c small.md5"
      "md5sum -c million.md5" "md5sum one")
targets=(0.30 0.55 0.55 0.18 1.00 0.85 1.00 1.00 1.00 1.00 1.00)

# Our digests and verdicts agree with md5sum's before anything is timed.
digests() { eval "$1" | cut -d' ' -f1 | tr a-f A-F | sort; }
same() { diff <(digests "$1") <(digests "$2") > /dev/null; }
for i in 0 1 2 5; do same "${ours[i]}" "${peer[i]}" || { echo "differs: ${names[i]}" >&2; exit 1; }; done
for i in 3 4; do eval "${ours[i]}" > /dev/null || { echo "our ${names[i]} fails" >&2; exit 1; }; done

# Workers from 1 to the cores, for "-r" of the 20,000 files: none slower than fewer.
cores=$(nproc)
jobs=(1 2 4 8)
for ((j = 12; j < cores; j += 4)); do jobs+=("$j"); done
((cores > 8)) && jobs+=("$cores")

echo "load before: $(load_average)"
declare -A times
for ((r = 0; r < runs; r++)); do
  time_round
  for j in "${jobs[@]}"; do times[j$j]+="$(micros "\"$tool\" -j$j -r small") "; done
done
echo "load after:  $(load_average)"

printf '%-34s %10s %10s %8s %8s %10s\n' "work (median of $runs, ms)" ours md5sum ratio target \
  "peak RSS"
for i in "${!names[@]}"; do
  o=$(median_of "o$i")
  p=$(median_of "p$i")
  rss=$(eval "/usr/bin/time -f %M ${ours[i]}" 2>&1 >/dev/null | tail -1)
  awk -v n="${names[i]}" -v o="$o" -v p="$p" -v t="${targets[i]}" -v m="$rss" 'BEGIN {
    r = o / p
    printf "%-34s %10.1f %10.1f %8.3f %8s %7.1f MB %s\n", n, o / 1000, p / 1000, r, "<=" t,
           m / 1000, (r <= t && m <= 16000) ? "met" : "MISSED"
  }'
done

echo
echo "-r of the 20,000 files by workers (median ms; -j8 at least 5x -j1, none slower than fewer):"
one=$(median_of j1)
best=
for j in "${jobs[@]}"; do
  t=$(median_of "j$j")
  awk -v j="$j" -v t="$t" -v one="$one" -v best="$best" 'BEGIN {
    note = (best != "" && t > best * 1.05) ? "slower than fewer workers" : ""
    if (j == 8) note = note (one / t >= 5 ? " 5x met" : " 5x MISSED")
    printf "  -j%-3s %8.1f  %5.2fx of -j1  %s\n", j, t / 1000, one / t, note
  }'
  if [[ -z $best ]] || ((t < best)); then best=$t; fi
done

bench=$build/bench/md5digest-bench
if [[ -x $bench ]]; then
  "$bench" --benchmark_filter='Single_16x1MiB|Multi_16x1MiB|Lanes|Clock' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
    sed -n '/^16 messages/,$p'
fi
