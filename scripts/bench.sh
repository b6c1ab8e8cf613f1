#!/usr/bin/env bash
# Builds the benchmarks of the release preset if needed, runs every benchmark (each in a fresh PICORA_BENCH_DIR)
# and prints one table: each figure against its goal (bench/BenchGoals.h) with the peak memory
# of the runs it comes from. With several runs the table gives the median of each figure.
#
#   scripts/bench.sh [--runs N] [--cpus LIST] [--out DIR] [BENCHMARK...]
#
# --runs N     runs each benchmark N times (default 1)
# --cpus LIST  pins the benchmarks to these processors (taskset), e.g. 4-7
# --out DIR    keeps every benchmark's output there (default: a temporary folder)
# BENCHMARK    names of the programs to run (default: every build/release/bench/bench_*)
# PICORA_BENCH_DIR is the folder the benchmarks' working folders go into (default /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=1
cpus=
out=
names=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) names+=("$1"); shift ;;
  esac
done

if [ ! -f build/release/build.ninja ]; then
  cmake --preset release >/dev/null
fi
cmake --build --preset release -j "${PICORA_BUILD_JOBS:-3}" --target picora_benchmarks >/dev/null

# The fuzz target's rate is measured as CI runs it: the asan build's target.
if [ ${#names[@]} -eq 0 ] || printf '%s\n' "${names[@]}" | grep -qx bench_err_fuzz_rate; then
  if [ ! -f build/asan/build.ninja ]; then
    cmake --preset asan >/dev/null
  fi
  cmake --build --preset asan -j "${PICORA_BUILD_JOBS:-3}" --target fuzz_error_log >/dev/null
fi

if [ ${#names[@]} -eq 0 ]; then
  for program in build/release/bench/bench_*; do
    [ -x "$program" ] && names+=("$(basename "$program")")
  done
fi
out=${out:-$(mktemp -d /tmp/picora-bench-out-XXXXXX)}
mkdir -p "$out"
base=${PICORA_BENCH_DIR:-/tmp}
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")

echo "load before: $(uptime)"
rows="$out/goals.tsv"
: >"$rows"
for run in $(seq 1 "$runs"); do
  for name in "${names[@]}"; do
    work=$(mktemp -d "$base/picora-bench-XXXXXX")
    log="$out/$name.$run.txt"
    status=0
    PICORA_BENCH_DIR=$work "${pin[@]}" "build/release/bench/$name" >"$log" 2>&1 || status=$?
    rm -rf "$work"
    if [ "$status" -ne 0 ]; then
      printf 'goal\t%s\t(the program)\tfailed with %s\t-\tMISSED\t-\t-\n' "$name" "$status" >>"$rows"
      echo "$name failed (run $run); its output is in $log" >&2
    fi
    grep -a '^goal	' "$log" >>"$rows" || true
    echo "ran $name (run $run of $runs)" >&2
  done
done
echo "load after:  $(uptime)"
echo "outputs in $out"
echo

# One row per figure: the median of its runs' figures and peaks; met when the median meets
# the goal (the benchmarks judge each run; the median is judged here the same way).
awk -F'\t' -v runs="$runs" '
  function median(list,    n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  {
    key = $2 "\t" $3
    if (!(key in goal)) { order[++count] = key; goal[key] = $5 }
    if ($4 ~ /^-?[0-9.]+(e[-+]?[0-9]+)?$/) values[key] = values[key] " " $4
    else other[key] = $4
    if ($7 != "-") peaks[key] = peaks[key] " " $7
    if ($8 != "" && $8 != "-") note[key] = $8
  }
  END {
    fmt = "%-26s %-68s %12s %-16s %-6s %8s\n"
    printf fmt, "benchmark", "figure", "value", "goal", "met", "peak MiB"
    missed = 0
    for (i = 1; i <= count; i++) {
      key = order[i]; split(key, part, "\t")
      value = "-"; met = "-"; peak = "-"
      if (values[key] != "") {
        m = median(values[key])
        value = sprintf("%.4g", m)
        if (goal[key] ~ /^at most /) met = (m <= substr(goal[key], 9) + 0) ? "met" : "MISSED"
        if (goal[key] ~ /^at least /) met = (m >= substr(goal[key], 10) + 0) ? "met" : "MISSED"
      } else if (other[key] != "") {
        value = other[key]; met = "MISSED"
      }
      if (peaks[key] != "") peak = sprintf("%.1f", median(peaks[key]))
      if (met == "MISSED") missed++
      printf fmt, part[1], part[2], value, goal[key], met, peak
      # A row that meets its goal needs no reason; the baselines beneath it still show.
      if (met == "MISSED" && key in note) printf "%26s   why: %s\n", "", note[key]
    }
    printf "\n%d figures, %d missed; the median of %d run(s) each\n", count, missed, runs
  }' "$rows"
