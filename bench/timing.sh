# What the tool's shell benchmarks share, sourced after `set -euo pipefail` with the build
# folder and the runs as $1 and $2: $build, $runs, $tool, a scratch folder $work (removed on
# exit) named after $bench_name, and the clock.
build=$(cd "$1" && pwd)
runs=${2:-5}
tool=$build/tools/md5digest
[[ -x $tool ]] || { echo "no $tool: build the tool first" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/md5digest-$bench_name.XXXXXX")
trap 'rm -rf "$work"' EXIT

micros() {  # wall time of one run, without a process started to read the clock
  local start=${EPOCHREALTIME/[.,]/}
  eval "$1" > /dev/null
  echo $((${EPOCHREALTIME/[.,]/} - start))
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# One round of the cases in the arrays names, ours and peer: each of ours, then its peer's,
# appended to times[oN] and times[pN] (an associative array the caller declares).
time_round() {
  local i
  for i in "${!names[@]}"; do
    times[o$i]+="$(micros "${ours[i]}") "
    times[p$i]+="$(micros "${peer[i]}") "
  done
}
