#!/usr/bin/env bash
# The audit where digests are shared, and --match against a large set of known digests; cached
# files, runs interleaved, medians:
#   - an audit of 10,000 listed + 10,000 new empty files (the new ones walked first, so that
#     each of them could look at every listed name), beside -c of a list of all 20,000;
#   - an audit against 100,000 digests alike in their first 8 bytes (a hand-made list), beside
#     the same audit against 100,000 random digests: the time itself is the target;
#   - --match against 1,000,000 known digests over 20,000 files of 4 KiB, beside -r of the
#     tree followed by --match against the list over an empty folder (the list's load).
#   bench/audit_and_match.sh BUILD_DIR [RUNS]
# Needs bash 5, python3 and md5sum; about 250 MB in TMPDIR.
set -euo pipefail
bench_name=audit-match
source "$(dirname "$0")/timing.sh"

python3 - "$work" <<'PY'
import hashlib, os, sys
work = sys.argv[1]
os.chdir(work)
for d in ("shared/a-new", "shared/b-listed", "alike-tree", "empty"):
    os.makedirs(d)
with open("shared.md5", "w") as listed, open("shared-all.md5", "w") as everything:
    empty = hashlib.md5(b"").hexdigest()
    for i in range(10_000):
        for kind, out in (("a-new", [everything]), ("b-listed", [listed, everything])):
            name = f"shared/{kind}/f{i:05}"
            open(name, "wb").close()
            for f in out:
                f.write(f"{empty}  {name}\n")
for i in range(1_000):
    with open(f"alike-tree/f{i:04}", "wb") as f:
        f.write(b"%d" % i)
with open("alike.md5", "w") as alike, open("random.md5", "w") as scattered:
    for i in range(100_000):
        alike.write(f"{0:016x}{i:016x}  alike-tree/old/f{i:06}\n")
        scattered.write(f"{os.urandom(16).hex()}  alike-tree/old/f{i:06}\n")
known = []
for d in range(100):
    os.makedirs(f"small/d{d:03}")
    for i in range(200):
        data = os.urandom(4096)
        with open(f"small/d{d:03}/f{i:03}", "wb") as f:
            f.write(data)
        if i % 20 == 0:
            known.append(hashlib.md5(data).hexdigest())
with open("million.md5", "w") as f:
    for i in range(1_000_000):
        digest = known[i] if i < len(known) else os.urandom(16).hex()
        f.write(f"{digest}  tree/folder{i // 1000:04}/file{i % 1000:04}.dat\n")
PY
cd "$work"
sync
cat small/*/* > /dev/null

# The results agree with what the lists say before they are timed.
new=$("$tool" --audit=shared.md5 shared 2>/dev/null | grep -c ': NEW$' || true)
[[ $new == 10000 ]] || { echo "the audit finds $new NEW files, not 10000" >&2; exit 1; }
matched=$("$tool" --match=million.md5 small | wc -l)
[[ $matched == 1000 ]] || { echo "--match finds $matched files, not 1000" >&2; exit 1; }

names=("audit 10,000 + 10,000 new empty, beside -c"
       "audit against 100,000 alike, beside random"
       "--match of 1,000,000, beside -r + load")
ours=("\"$tool\" --audit=shared.md5 shared 2>/dev/null || true"
      "\"$tool\" --audit=alike.md5 alike-tree 2>/dev/null || true"
      "\"$tool\" --match=million.md5 small")
peer=("\"$tool\" -c shared-all.md5"
      "\"$tool\" --audit=random.md5 alike-tree 2>/dev/null || true"
      "\"$tool\" -r small; \"$tool\" --match=million.md5 empty || true")
targets=(2 "-" 1.2)
declare -A times
for ((r = 0; r < runs; r++)); do
  time_round
done

echo "cpu: $(cpu_field 'model name') (family $(cpu_field 'cpu family') model $(cpu_field model)), $(nproc) CPUs"
echo "load: $(load_average)"
ratio_table 44
alike=$(median_of o1)
awk -v o="$alike" 'BEGIN {
  printf "audit against 100,000 alike: %.2f s (target <= 3 s) %s\n", o / 1e6,
         o <= 3e6 ? "met" : "MISSED"
}'
echo "load: $(load_average)"
