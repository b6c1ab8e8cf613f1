#!/usr/bin/env bash
# Installs what is needed, builds Picora with its language module (release build), starts a
# simulated receiver on a pseudo-terminal and reads its image 3 into a bitmap with Picora's
# command line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target Picora picora_lang e2e_receiver

work=$(mktemp -d)
receiver_pid=
cleanup() {
  if [ -n "$receiver_pid" ]; then kill "$receiver_pid" 2>/dev/null || true; wait "$receiver_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The receiver registers its port in this registry only, so the user's settings stay untouched.
mkdir -p "$work/registry" "$work/tmp"
export PICORA_REGISTRY_DIR="$work/registry" TMPDIR="$work/tmp"
mkfifo "$work/port"
build/release/bin/e2e_receiver "$work" >"$work/port" 2>"$work/receiver.log" &
receiver_pid=$!
read -r port <"$work/port"
echo "Simulated receiver on $port"

out="$PWD/build/release/demo-image.bmp"
echo "Running: Picora /serial /handle:3 /read:$out"
status=0
build/release/bin/Picora /serial /handle:3 "/read:$out" || status=$?
if [ "$status" -ne 0 ]; then
  echo "Picora ended with exit code $status." >&2
  exit "$status"
fi
if cmp -s "$out" "$work/ref3.bmp"; then
  echo "Read image 3 into $out ($(stat -c %s "$out") bytes); it matches the receiver's picture."
else
  echo "The bitmap differs from the receiver's picture." >&2
  exit 1
fi
