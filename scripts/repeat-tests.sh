#!/usr/bin/env bash
# Runs the whole test suite of the sanitizer build several times in a row and stops at the first
# failure, to catch tests that pass only by luck of timing. Not part of CI (it takes a while).
# Usage: scripts/repeat-tests.sh [RUNS]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-20}
jobs=$(nproc)

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSOLVARINDE_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1
for ((run = 1; run <= runs; run++)); do
  if ! ctest --test-dir build/sanitize -j "$jobs" --output-on-failure >"build/sanitize/repeat-$run.log" 2>&1; then
    echo "run $run of $runs failed; see build/sanitize/repeat-$run.log"
    grep -E "^[[:space:]]*[0-9]+ - |tests failed" "build/sanitize/repeat-$run.log" || true
    exit 1
  fi
  echo "run $run of $runs passed ($(grep -Eo '[0-9]+ tests passed|out of [0-9]+' "build/sanitize/repeat-$run.log" | tail -1))"
done
echo "all $runs runs passed"
