#!/usr/bin/env bash
# Builds the fuzzers with clang (AddressSanitizer and UBSan on) and runs them all at once, each
# for a bounded time from the committed corpus. A finding fails the run; its input is left in
# fuzz/findings/ to be added to fuzz/corpus/NAME/ as a regression case once fixed.
# Usage: fuzz/run.sh [SECONDS_EACH]   (default 45)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-45}
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMD5DIGEST_BUILD_FUZZERS=ON -DMD5DIGEST_BUILD_TESTS=OFF -DMD5DIGEST_BUILD_EXAMPLES=OFF \
  -DMD5DIGEST_INSTALL=OFF -DMD5DIGEST_SANITIZE=address,undefined -DMD5DIGEST_WERROR=ON >/dev/null
cmake --build "$build" -j4 --target fuzz_md5_class fuzz_hasher fuzz_checklist fuzz_lane_set \
  >/dev/null
mkdir -p fuzz/findings
names=(md5_class hasher checklist lane_set)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# All at once, each on a CPU of its own, each with its own log and scratch corpus (new inputs
# go there; the committed corpus is only read).
pids=()
for name in "${names[@]}"; do
  mkdir "$scratch/$name"
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix=fuzz/findings/"$name"- -print_final_stats=1 "$scratch/$name" \
    "fuzz/corpus/$name" >"$scratch/$name.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  log=$scratch/$name.log
  if ! wait "${pids[$i]}"; then
    status=1
    tail -40 "$log"
  fi
  echo "fuzz_$name: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs," \
    "$(grep -cE '^(==[0-9]+==ERROR|SUMMARY)' "$log" || true) findings"
done
exit $status
