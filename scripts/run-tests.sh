#!/usr/bin/env bash
# Installs what is missing, builds the optimised, the AddressSanitizer +
# UndefinedBehaviorSanitizer and the ThreadSanitizer trees, and runs the whole
# test suite in each (the ThreadSanitizer tree runs the threaded tests; each
# tree replays the fuzz corpora). Then builds the clang fuzz tree and runs each
# fuzz target for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

passed=0
failed=0
status=0
run_ctest() {
  local kind=$1
  shift
  local log="build/$kind/ctest.log"
  echo "== tests: $kind"
  if ctest --test-dir "build/$kind" --output-on-failure --no-tests=ignore -j"$(nproc)" "$@" | tee "$log"; then :; else status=1; fi
  local line
  line=$(grep -E '^[0-9]+% tests passed' "$log" || true)
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
}

for kind in release asan tsan fuzz; do
  echo "== build: $kind"
  scripts/configure.sh "$kind"
done

# The ARM deliverables cross-compiled, their tests under qemu-arm.
scripts/arm-build.sh

run_ctest release
run_ctest arm
run_ctest asan
run_ctest tsan -L threaded
run_ctest fuzz

echo "all builds: $passed passed, $failed failed"
exit $status
