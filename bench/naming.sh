#!/usr/bin/env bash
# Every way of naming the same files, against a threaded floor that opens, fstats, reads and
# closes them without hashing (bench/floor_threads.c, built here with cc): 20,000 files of
# 4 KiB in 100 folders, cached, named as operands, by -r, by -c, by --files-from (a file and
# a pipe), by --files0-from (a pipe) and by --audit; md5sum -c beside -c. Runs interleaved,
# medians; each way as a ratio of -r and of the floor, so that one that falls off shows in the
# same run. The floor runs as many threads as the tool's default workers (the CPUs, at most 8).
#   bench/naming.sh BUILD_DIR [RUNS]
# Needs bash 5, python3 (only to make the files), cc, md5sum, find, sort, xargs.
set -euo pipefail
bench_name=naming
source "$(dirname "$0")/timing.sh"

cc -O2 -pthread -o "$work/floor_threads" "$(dirname "$0")/floor_threads.c"
floor=$work/floor_threads
threads=$(nproc)
((threads > 8)) && threads=8

python3 "$(dirname "$0")/trees.py" "$work" small
cd "$work"
find small -type f | sort > list
tr '\n' '\0' < list > list0
xargs md5sum < list > small.md5
sync
xargs cat < list > /dev/null  # cached

# The cases: a name and its command; the first is the floor, the second -r.
names=("floor: open/fstat/read/close, $threads threads" "-r small" "operands small/*/*"
       "-c small.md5" "--files-from=list" "--files-from=- (a pipe)" "--files0-from=- (a pipe)"
       "--audit=small.md5 small" "md5sum -c small.md5" "/bin/true small/*/* (what the shell spends)")
cases=("\"$floor\" $threads < list" "\"$tool\" -r small" "\"$tool\" small/*/*"
       "\"$tool\" -c small.md5" "\"$tool\" --files-from=list"
       "cat list | \"$tool\" --files-from=-" "cat list0 | \"$tool\" --files0-from=-"
       "\"$tool\" --audit=small.md5 small" "md5sum -c small.md5" "/bin/true small/*/*")
# Of -r, at most, where a target is set.
targets=("" "" "" 1.20 "" 1.10 1.10 "" "" "")

# Every way gives md5sum's digests before anything is timed.
digests() { eval "$1" | cut -d' ' -f1 | tr a-f A-F | sort; }
expected=$(cut -d' ' -f1 small.md5 | tr a-f A-F | sort)
for i in 1 2 4 5 6; do
  [[ $(digests "${cases[i]}") == "$expected" ]] || { echo "differs: ${names[i]}" >&2; exit 1; }
done
for i in 3 7; do eval "${cases[i]}" > /dev/null || { echo "fails: ${names[i]}" >&2; exit 1; }; done
eval "${cases[0]}" > /dev/null || { echo "the floor fails" >&2; exit 1; }

echo "CPU: $(cpu_words), L2 $(getconf LEVEL2_CACHE_SIZE 2>/dev/null || echo ?) bytes, $(nproc) CPUs"
echo "load before: $(load_average)"
declare -A times
for ((r = 0; r < runs; r++)); do
  for i in "${!names[@]}"; do times[$i]+="$(micros "${cases[i]}") "; done
done
echo "load after:  $(load_average)"

floor_ms=$(median_of 0)
r_ms=$(median_of 1)
printf '%-44s %9s %8s %8s %8s\n' "20,000 files x 4 KiB (median of $runs, ms)" time "of -r" \
  "of floor" target
for i in "${!names[@]}"; do
  t=$(median_of "$i")
  awk -v n="${names[i]}" -v t="$t" -v r="$r_ms" -v f="$floor_ms" -v g="${targets[i]}" 'BEGIN {
    verdict = g == "" ? "" : (t / r <= g ? "met" : "MISSED")
    printf "%-44s %9.1f %8.3f %8.3f %8s %s\n", n, t / 1000, t / r, t / f,
           g == "" ? "" : "<=" g, verdict
  }'
done
c_ms=$(median_of 3)
m_ms=$(median_of 8)
o_ms=$(median_of 2)
s_ms=$(median_of 9)
awk -v c="$c_ms" -v m="$m_ms" -v o="$o_ms" -v s="$s_ms" -v r="$r_ms" 'BEGIN {
  printf "-c of md5sum -c: %.3f (target <=0.15) %s\n", c / m, c / m <= 0.15 ? "met" : "MISSED"
  # bash takes tens of milliseconds to start any program with 20,000 arguments.
  printf "operands less what the shell spends: %.1f ms, %.3f of -r\n", (o - s) / 1000, (o - s) / r
}'
