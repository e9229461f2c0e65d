#!/usr/bin/env bash
# The figures of --audit, --etag and --files0-from, cached files, runs interleaved, medians:
#   - an audit of 20,000 files of 4 KiB against their list, beside -c of the same list;
#   - the peak memory of an audit against a list of 1,000,000 entries, beside the list's size;
#   - the ETag of one 1 GiB file beside md5sum's time for its MD5, and of 64 files of 16 MiB
#     (two parts each) beside the tool's time for their MD5s;
#   - the peak memory of 1,000,000 names through a pipe with --files0-from.
#   bench/beyond_md5sum.sh BUILD_DIR [RUNS]
# Needs bash 5, python3, GNU time (/usr/bin/time), md5sum and find; about 2.3 GB in TMPDIR.
set -euo pipefail
bench_name=beyond
source "$(dirname "$0")/timing.sh"

# 20,000 files of 4 KiB in 100 folders (as bench/many_files.sh), one of 1 GiB, and a list of
# 1,000,000 entries none of which exists.
python3 "$(dirname "$0")/trees.py" "$work" small one large
python3 - "$work" <<'EOF'
import os, sys
work = sys.argv[1]
with open(f"{work}/million.md5", "w") as f:
    for i in range(1_000_000):
        f.write(f"{os.urandom(16).hex()}  tree/folder{i // 1000:04}/file{i % 1000:04}.dat\n")
EOF
cd "$work"
mkdir empty
find small -type f | sort | xargs md5sum > small.md5
sync
cat small/*/* one large/* > /dev/null

# The ETag agrees with hashlib's over the parts before it is timed.
expected=$(python3 -c '
import hashlib
parts = []
with open("one", "rb") as f:
    for part in iter(lambda: f.read(8 << 20), b""):
        parts.append(hashlib.md5(part).digest())
print(hashlib.md5(bytes().join(parts)).hexdigest() + "-" + str(len(parts)))')
got=$("$tool" --lower --etag one | cut -d' ' -f1)
[[ $got == "$expected" ]] || { echo "ETag $got, hashlib $expected" >&2; exit 1; }
"$tool" --audit=small.md5 --quiet small || { echo "the audit finds differences" >&2; exit 1; }

names=("audit of 20,000 files, beside -c" "ETag of 1 GiB, beside md5sum's MD5"
       "ETags of 64 x 16 MiB, beside MD5s")
ours=("\"$tool\" --audit=small.md5 small" "\"$tool\" --etag one" "\"$tool\" --etag large/*")
peer=("\"$tool\" -c small.md5" "md5sum one" "\"$tool\" large/*")
targets=(1.1 0.10 4)
declare -A times
for ((r = 0; r < runs; r++)); do
  time_round
done

echo "load: $(load_average)"
ratio_table 36

# Peak memory: the audit holds the list (every entry then MISSING); --files0-from holds no
# name past the ones in flight.
list_kb=$(( $(stat -c %s million.md5) / 1024 ))
audit_kb=$( (/usr/bin/time -f %M "$tool" --audit=million.md5 empty 2>&1 >/dev/null || true) | tail -1)
awk -v m="$audit_kb" -v l="$list_kb" 'BEGIN {
  limit = 2 * l + 16 * 1024
  printf "audit of 1,000,000 entries: %.1f MB for a list of %.1f MB (limit %.1f MB) %s\n",
         m / 1024, l / 1024, limit / 1024, m <= limit ? "met" : "MISSED"
}'
names_kb=$(for _ in $(seq 50); do find small -type f -print0; done |
           /usr/bin/time -f %M "$tool" --files0-from=- 2>&1 >/dev/null | tail -1)
awk -v m="$names_kb" 'BEGIN {
  printf "1,000,000 names through a pipe: %.1f MB (limit 16 MB) %s\n", m / 1024,
         m <= 16 * 1024 ? "met" : "MISSED"
}'
