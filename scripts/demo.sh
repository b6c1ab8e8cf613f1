#!/usr/bin/env bash
# Installs what is needed, builds Picora with its language module (release build) and starts it.
# For now Picora checks its language module beside it and ends; later it runs a transfer
# against the simulated receiver.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target Picora picora_lang

echo "Starting build/release/bin/Picora"
status=0
build/release/bin/Picora || status=$?
if [ "$status" -eq 0 ]; then
  echo "Picora started with its language module and ended cleanly."
else
  echo "Picora ended with exit code $status." >&2
fi
exit "$status"
