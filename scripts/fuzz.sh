#!/usr/bin/env bash
# Runs each libFuzzer target of a fuzz build for a few seconds, starting from its stored inputs
# (tests/fuzz/corpus/<name> and tests/fuzz/regressions/<name>). New inputs go to a scratch
# folder; an input that fails is kept in <build>/fuzz-artifacts/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
seconds=${2:-20}
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
shopt -s nullglob
found=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  found=$((found + 1))
  name=$(basename "$target")
  seeds=()
  for folder in "tests/fuzz/corpus/${name#fuzz_}" "tests/fuzz/regressions/${name#fuzz_}"; do
    [ -d "$folder" ] && seeds+=("$folder")
  done
  work=$(mktemp -d)
  echo "fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -max_len=65536 -print_final_stats=0 \
       -artifact_prefix="$artifacts/$name-" "$work" "${seeds[@]}" >"$work.log" 2>&1; then
    tail -n 60 "$work.log"
    echo "$name failed; the input is kept in $artifacts/"
    rm -rf "$work" "$work.log"
    exit 1
  fi
  rm -rf "$work" "$work.log"
done
if [ "$found" -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz: build it with the asan preset (clang)" >&2
  exit 1
fi
echo "fuzzing done: $found targets"
