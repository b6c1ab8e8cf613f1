#!/usr/bin/env bash
# Installs what is needed, then:
#   1. builds everything once with clang, AddressSanitizer, UndefinedBehaviorSanitizer and the
#      fuzzing engine (warnings as errors) and runs every test and every stored fuzz input;
#   2. builds the threaded tests with GCC and ThreadSanitizer and runs them (GCC also checks the
#      processor-fault translator's resume path, which only GCC can unwind);
#   3. runs each libFuzzer target for a few seconds (PICORA_FUZZ_SECONDS, default 3).
# Prints what each step cost at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Most tests wait on pseudo-terminals, sockets and timers, so they run two per processor.
test_jobs=$((jobs * 2))
# A process runs ten tests: started once per test, the sanitizers' start and leak check cost
# more than most tests do.
shards=-DPICORA_TEST_SHARD_SIZE=${PICORA_TEST_SHARD_SIZE:-10}
fuzz_seconds=${PICORA_FUZZ_SECONDS:-3}

steps=()
step() { # step <name> <command...>
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  steps+=("$(printf '%-34s %4d s' "$name" $((SECONDS - start)))")
}

step "install" scripts/install-deps.sh
step "asan: configure and build" sh -c 'cmake --preset asan "$1" >/dev/null && cmake --build --preset asan -j "$0"' "$jobs" "$shards"
step "asan: all tests" ctest --test-dir build/asan --output-on-failure --no-tests=error -j "$test_jobs" --timeout 300
step "tsan: configure and build" sh -c 'cmake --preset tsan "$1" >/dev/null && cmake --build --preset tsan -j "$0" --target picora_thread_tests' "$jobs" "$shards"
step "tsan: threaded tests" env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build/tsan --output-on-failure --no-tests=error -j "$test_jobs" -L threads --timeout 300
step "fuzz: ${fuzz_seconds} s per target" scripts/fuzz.sh build/asan "$fuzz_seconds"

echo "== time per step"
printf '%s\n' "${steps[@]}"
printf '%-34s %4d s\n' "total" "$SECONDS"
