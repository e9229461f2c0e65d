#!/usr/bin/env bash
# The tool's reads through io_uring (Linux) against the floors of reading the same files with
# no hashing, on 8 threads: with system calls of their own (bench/floor_threads.c) and through
# a ring each (bench/floor_uring.c); against `xargs -P8 -n2500 md5sum`; and every case of
# bench/many_files.sh against the tool itself with io_uring_setup refused (the threaded path it
# falls back to, through tests/tool/refuse_io_uring.c). Cached files, runs interleaved, medians.
#   bench/io_uring.sh BUILD_DIR [RUNS]
# Needs bash 5, python3 (only to make the files), cc, liburing (Debian: liburing-dev), md5sum,
# find, xargs. The cases take about 2.2 GB in TMPDIR.
set -euo pipefail
bench_name=io_uring
source "$(dirname "$0")/timing.sh"
here=$(cd "$(dirname "$0")" && pwd)

cc -O2 -pthread -o "$work/floor_threads" "$here/floor_threads.c"
cc -O2 -pthread -o "$work/floor_uring" "$here/floor_uring.c" -luring
cc -O2 -o "$work/refuse" "$here/../tests/tool/refuse_io_uring.c"
threaded=$work/floor_threads
ring=$work/floor_uring
refused="\"$work/refuse\" \"$tool\""

python3 "$(dirname "$0")/trees.py" "$work" large small mixed thousand one
cd "$work"
find small -type f | sort > small.list
find mixed -type f | sort > mixed.list
xargs md5sum < small.list > small.md5
md5sum thousand/* > thousand.md5
for _ in $(seq 1000); do cat thousand.md5; done > million.md5
sync
find large small mixed thousand one -type f -print0 | xargs -0 cat > /dev/null  # cached

# The rings are used here, and the refused tool reads the same digests.
"$ring" 1 < small.list > /dev/null || { echo "no io_uring here: nothing to compare" >&2; exit 1; }
digests() { eval "$1" | cut -d' ' -f1 | tr a-f A-F | sort; }
[[ $(digests "\"$tool\" -r mixed") == $(digests "$refused -r mixed") ]] ||
  { echo "the refused tool differs" >&2; exit 1; }

# Part 1: many small files against the floors and xargs. Part 2: each case with io_uring
# against the same case refused.
sets=(mixed small)
labels=("100,000 files x 0-4 KiB, -r" "20,000 files x 4 KiB, -r")
names=("64 files x 16 MiB" "20,000 files x 4 KiB, -r" "100,000 files x 0-4 KiB, -r"
       "-c of the 20,000 files" "-c of 1,000,000 lines" "one 1 GiB file"
       "-j1: 64 files x 16 MiB" "-j1: 20,000 files, -r" "-j1: -c of the 20,000 files"
       "-j1: one 1 GiB file")
args=("large/*" "-r small" "-r mixed" "-c small.md5" "-c million.md5" "one"
      "-j1 large/*" "-j1 -r small" "-j1 -c small.md5" "-j1 one")

echo "CPU: $(cpu_words), $(nproc) CPUs; kernel $(uname -r)"
echo "load before: $(load_average)"
declare -A times
for ((r = 0; r < runs; r++)); do
  for s in "${sets[@]}"; do
    times[threads$s]+="$(micros "\"$threaded\" 8 < $s.list") "
    times[ring$s]+="$(micros "\"$ring\" 8 < $s.list") "
    times[tool$s]+="$(micros "\"$tool\" -r $s") "
    times[xargs$s]+="$(micros "xargs -P8 -n2500 md5sum < $s.list") "
  done
  for i in "${!names[@]}"; do
    times[o$i]+="$(micros "\"$tool\" ${args[i]}") "
    times[p$i]+="$(micros "$refused ${args[i]}") "
  done
done
echo "load after:  $(load_average)"

printf '\n%-30s %9s %9s %9s %9s %8s %8s %8s\n' "median of $runs, ms" "floor-8t" "uring-8t" \
  tool xargs "/floor" "/xargs" "uring/8t"
for k in "${!sets[@]}"; do
  s=${sets[k]}
  awk -v n="${labels[k]}" -v f="$(median_of "threads$s")" -v u="$(median_of "ring$s")" \
      -v t="$(median_of "tool$s")" -v x="$(median_of "xargs$s")" 'BEGIN {
    printf "%-30s %9.1f %9.1f %9.1f %9.1f %8.3f %8.3f %8.3f  %s\n", n, f / 1000, u / 1000,
           t / 1000, x / 1000, t / f, t / x, u / f,
           (t / f <= 0.95 && t / x <= 0.35) ? "met (<=0.95, <=0.35)" : "MISSED (<=0.95, <=0.35)"
  }'
done

printf '\n%-34s %10s %10s %8s\n' "median of $runs, ms" io_uring refused ratio
for i in "${!names[@]}"; do
  awk -v n="${names[i]}" -v o="$(median_of "o$i")" -v p="$(median_of "p$i")" 'BEGIN {
    printf "%-34s %10.1f %10.1f %8.3f %s\n", n, o / 1000, p / 1000, o / p,
           o / p <= 1.03 ? "" : "slower with io_uring"
  }'
done
