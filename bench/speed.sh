#!/usr/bin/env bash
# Every speed figure in one run, each against its target: the multi-buffer kernels in cycles a
# byte and DigestMany against one stream, built with GCC and with Clang; the tool's default -j
# against -j2 on two CPUs (taskset); one cached 1 GiB file on one CPU against md5sum; and the
# system time a GiB of reading one large file. Runs interleaved, medians, the load beside them.
#   bench/speed.sh [WORK_DIR] [RUNS]
# WORK_DIR (default: build-speed in the checkout) gets the two builds; the files (2 GiB) go
# to TMPDIR. Needs bash, python3, cmake, g++, clang++, taskset (util-linux) and md5sum.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$source_dir/build-speed}
runs=${2:-7}
mkdir -p "$work"
work=$(cd "$work" && pwd)

for compiler in gcc clang; do
  case $compiler in gcc) cxx=g++ ;; clang) cxx=clang++ ;; esac
  cmake -S "$source_dir" -B "$work/$compiler" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="$cxx" -DMD5DIGEST_BUILD_BENCH=ON -DMD5DIGEST_BUILD_TESTS=OFF \
    -DMD5DIGEST_BUILD_EXAMPLES=OFF -DMD5DIGEST_INSTALL=OFF > /dev/null
  cmake --build "$work/$compiler" -j4 --target md5digest-kernels md5digest-cli \
    md5digest-digest-file > /dev/null
done

echo "== $(uptime)"
for compiler in gcc clang; do
  case $compiler in gcc) cxx=g++ ;; clang) cxx=clang++ ;; esac
  echo "-- kernels built with $("$cxx" --version | head -1)"
  "$work/$compiler/bench/md5digest-kernels" "$runs"
done

files=$(mktemp -d "${TMPDIR:-/tmp}/md5digest-speed.XXXXXX")
trap 'rm -rf "$files"' EXIT
echo "== $(uptime)"
python3 - "$work/gcc" "$files" "$runs" <<'PY'
import os, resource, subprocess, sys, time

build, files, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
tool = f"{build}/tools/md5digest"
digest_file = f"{build}/bench/md5digest-digest-file"
os.makedirs(f"{files}/many")
for i in range(64):  # 64 files of 16 MiB
    with open(f"{files}/many/f{i:02}", "wb") as f:
        f.write(os.urandom(16 << 20))
with open(f"{files}/one", "wb") as f:  # 1 GiB
    for _ in range(64):
        f.write(os.urandom(16 << 20))
subprocess.run(["sync"])
many = sorted(f"{files}/many/{n}" for n in os.listdir(f"{files}/many"))
one = f"{files}/one"
for path in many + [one]:  # cached
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass

def digests(cmd):
    out = subprocess.run(cmd, capture_output=True, check=True, text=True).stdout
    return sorted(line.split()[0].lower() for line in out.splitlines())

two = ["taskset", "-c", "0,1"]
single = ["taskset", "-c", "0"]
cases = {
    "default -j, 2 CPUs": two + [tool] + many,
    "-j2, 2 CPUs": two + [tool, "-j2"] + many,
    "tool, 1 CPU": single + [tool, one],
    "md5sum, 1 CPU": single + ["md5sum", one],
    "tool": [tool, one],
    "DigestFile": [digest_file, one],
    "md5sum": ["md5sum", one],
}
assert digests(cases["default -j, 2 CPUs"]) == digests(["md5sum"] + many), "the tool differs"
assert digests(cases["tool"]) == digests(cases["md5sum"]), "the tool differs"
assert digests(cases["DigestFile"]) == digests(cases["md5sum"]), "DigestFile differs"

# The short cases run three times a sample; every other round runs the cases in reverse order,
# so that neither side of a pair always follows the other.
repeat = {"default -j, 2 CPUs": 3, "-j2, 2 CPUs": 3}
times = {name: [] for name in cases}
for r in range(runs):
    for name in (list(cases) if r % 2 == 0 else list(reversed(cases))):
        n = repeat.get(name, 1)
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        for _ in range(n):
            subprocess.run(cases[name], stdout=subprocess.DEVNULL, check=True)
        wall = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        times[name].append((wall / n, (after.ru_stime - before.ru_stime) / n))

def median(name, i):
    values = sorted(t[i] for t in times[name])
    return values[len(values) // 2]

def row(label, ours, peer, target):
    o, p = median(ours, 0), median(peer, 0)
    verdict = "met" if o / p <= target else "MISSED"
    print(f"{label:40} {o:8.3f} {p:8.3f} {o / p:7.3f} {'<=' + str(target):>7} {verdict}")

print(f"{'wall time, median of %d (s)' % runs:40} {'ours':>8} {'peer':>8} {'ratio':>7} {'target':>7}")
row("1 GiB in 64 files, 2 CPUs: default/-j2", "default -j, 2 CPUs", "-j2, 2 CPUs", 1.05)
row("1 GiB file, 1 CPU: tool/md5sum", "tool, 1 CPU", "md5sum, 1 CPU", 1.0)
row("1 GiB file: tool/md5sum", "tool", "md5sum", 1.0)
print(f"{'system time a GiB, one file (s)':40} {'ours':>8} {'md5sum':>8} {'':>7} {'target':>7}")
for name in ("tool", "DigestFile"):
    s = median(name, 1)
    print(f"{'  ' + name:40} {s:8.3f} {median('md5sum', 1):8.3f} {'':>7} {'<=0.2':>7} "
          f"{'met' if s <= 0.2 else 'MISSED'}")
PY
echo "== $(uptime)"
