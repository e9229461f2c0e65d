# What the tool's shell benchmarks share, sourced after `set -euo pipefail` with the build
# folder and the runs as $1 and $2: $build, $runs, $tool, a scratch folder $work (removed on
# exit) named after $bench_name, and the clock; then the medians, the load and the CPU for the
# lines beside the figures, and the table of ours beside a peer.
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

# The median of the times under key in times.
median_of() { printf '%s\n' ${times[$1]} | median; }

# uptime's load averages, for a line beside the figures.
load_average() { uptime | sed 's/.*load average: //'; }

# A field of the first processor in /proc/cpuinfo ("model name", "cpu family", "model").
cpu_field() { sed -n "s/^$1[[:space:]]*: //p" /proc/cpuinfo | head -1; }
cpu_words() {  # "AMD EPYC, family 25 model 1"
  echo "$(cpu_field 'model name'), family $(cpu_field 'cpu family') model $(cpu_field model)"
}

# The table of time_round's cases: a row each, the medians of ours and of the peer in ms, the
# ratio, and targets[i] the ratio is held to (at most; "-": the row has none). $1 is the width
# of the first column.
ratio_table() {
  local width=$1 i
  printf "%-${width}s %10s %10s %8s %8s\n" "work (median of $runs, ms)" ours peer ratio target
  for i in "${!names[@]}"; do
    awk -v w="$width" -v n="${names[i]}" -v o="$(median_of "o$i")" -v p="$(median_of "p$i")" \
        -v t="${targets[i]}" 'BEGIN {
      r = o / p
      row = sprintf("%-" w "s %10.1f %10.1f %8.3f", n, o / 1000, p / 1000, r)
      if (t == "-") printf "%s %8s\n", row, "-"
      else printf "%s %8s %s\n", row, "<=" t, r <= t ? "met" : "MISSED"
    }'
  done
}
