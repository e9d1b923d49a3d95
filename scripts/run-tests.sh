#!/usr/bin/env bash
# Installs what is missing, then builds and tests one tree after another: the
# optimised tree (everything: libraries, tests, benchmarks, examples), the ARM
# tree (cross-compiled, its tests under qemu-arm), the clang AddressSanitizer +
# UndefinedBehaviorSanitizer tree (every test, and each fuzz target fuzzes for
# a few seconds; the other trees replay the corpora) and the ThreadSanitizer
# tree (the threaded tests). Each phase prints how long it took. A tree is one
# `tree KIND TESTS_PER_CORE [ctest arguments]` line at the bottom.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

passed=0
failed=0
status=0

elapsed_since() {
  local seconds=$((SECONDS - $1))
  printf '%dm%02ds' $((seconds / 60)) $((seconds % 60))
}

# run_ctest KIND TESTS_PER_CORE [ctest arguments...]
run_ctest() {
  local kind=$1 per_core=$2
  shift 2
  local log="build/$kind/ctest.log"
  if ctest --test-dir "build/$kind" --output-on-failure --no-tests=ignore -j"$(($(nproc) * per_core))" "$@" |
    tee "$log"; then :; else status=1; fi
  local line
  line=$(grep -E '^[0-9]+% tests passed' "$log" || true)
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
}

# tree KIND TESTS_PER_CORE [ctest arguments...]: builds the tree
# (scripts/configure.sh KIND, or scripts/arm-build.sh for the ARM tree) and
# runs its tests, TESTS_PER_CORE at once for each core.
tree() {
  local kind=$1 per_core=$2
  shift 2
  local build=(scripts/configure.sh "$kind")
  [[ $kind == arm ]] && build=(scripts/arm-build.sh)
  local start=$SECONDS
  rm -f "build/$kind/ctest.log"
  echo "== build: $kind"
  if ! "${build[@]}"; then
    echo "== build: $kind failed after $(elapsed_since "$start")"
    status=1
    return
  fi
  echo "== build: $kind took $(elapsed_since "$start")"
  start=$SECONDS
  echo "== tests: $kind"
  run_ctest "$kind" "$per_core" "$@"
  echo "== tests: $kind took $(elapsed_since "$start")"
}

# The optimised tree's tests mostly wait on the simulated units (paced
# streams, time-outs; a fifth of their time is CPU time): four a core take
# about 40 % less time than two (2m10 against 3m30 on two cores beside a busy
# process). The AddressSanitizer tree's spend about half their time on the
# CPU: two a core. ThreadSanitizer runs code five to fifteen times slower and
# needs the cores to keep up with the simulated units' streams (at twice as
# many tests as cores, an FM demodulation test there lost samples); the ARM
# tree's tests under qemu gain little.
tree release 4
# The ARM deliverables cross-compiled, their tests under qemu-arm.
tree arm 1
tree asan 2
tree tsan 1 -L threaded

# The failed tests of every tree again, so that the end of the log names them.
for log in build/*/ctest.log; do
  if grep -q 'tests FAILED' "$log"; then
    echo "== failed in $(basename "$(dirname "$log")"):"
    sed -n '/tests FAILED/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - '
  fi
done
echo "all builds: $passed passed, $failed failed"
exit $status
