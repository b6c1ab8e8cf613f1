#!/usr/bin/env bash
# Runs each libFuzzer target of a fuzz build for a few seconds, starting from its stored inputs
# (tests/fuzz/corpus/<name> and tests/fuzz/regressions/<name>), one target per processor at a
# time (PICORA_FUZZ_JOBS). New inputs go to a scratch folder; an input that fails is kept in
# <build>/fuzz-artifacts/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
seconds=${2:-20}
parallel=${PICORA_FUZZ_JOBS:-$(nproc)}
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
shopt -s nullglob

fuzz_one() { # fuzz_one <target>: 0 when the target ran its time without a failure
  local target=$1 name seeds=() work status=0
  name=$(basename "$target")
  for folder in "tests/fuzz/corpus/${name#fuzz_}" "tests/fuzz/regressions/${name#fuzz_}"; do
    [ -d "$folder" ] && seeds+=("$folder")
  done
  work=$(mktemp -d)
  "$target" -max_total_time="$seconds" -max_len=65536 -print_final_stats=0 \
    -artifact_prefix="$artifacts/$name-" "$work" "${seeds[@]}" >"$work.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$work.log"
    echo "$name failed; the input is kept in $artifacts/"
  else
    echo "fuzzed $name for ${seconds}s"
  fi
  rm -rf "$work" "$work.log"
  return "$status"
}

pids=()
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 0.2; done
  fuzz_one "$target" &
  pids+=("$!")
done
if [ "${#pids[@]}" -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz: build it with the asan preset (clang)" >&2
  exit 1
fi
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzzing done: ${#pids[@]} targets"
