#!/usr/bin/env bash
# Installs what is missing, then builds and tests four trees: the optimised
# tree (everything: libraries, tests, benchmarks, examples), the ARM tree
# (cross-compiled, its tests under qemu-arm), the clang ThreadSanitizer tree
# (the threaded tests) and the clang AddressSanitizer +
# UndefinedBehaviorSanitizer tree (every test, and each fuzz target fuzzes for
# a few seconds; the other trees replay the corpora), their tests in that
# order, each tree after the first built while the tests before it run. Each
# phase prints how long it took; a tree's tests are one `tests KIND
# TESTS_PER_CORE [ctest arguments]` line at the bottom.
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

# build_tree KIND: configures and builds the tree (scripts/configure.sh KIND,
# or scripts/arm-build.sh for the ARM tree), printing how long it took.
build_tree() {
  local kind=$1
  local build=(scripts/configure.sh "$kind")
  [[ $kind == arm ]] && build=(scripts/arm-build.sh)
  local start=$SECONDS
  echo "== build: $kind"
  if ! "${build[@]}"; then
    echo "== build: $kind failed after $(elapsed_since "$start")"
    return 1
  fi
  echo "== build: $kind took $(elapsed_since "$start")"
}

# Every tree after the first is built while the trees before it test: their
# tests leave cores idle while they wait on the simulated units' paces and
# time-outs. The builds run one after another under SCHED_IDLE (nice 19
# where that policy is refused), so that a test that wants a core gets it at
# once; while no test runs, a build has the machine. On two cores a fresh
# clone's run took 60m46 instead of 65m00 (two runs side by side on one
# host), every test passing in both. Each build's output waits in a file,
# printed when its tree's tests are due.
phase_dir=build/.phases
build_in_background() {
  rm -rf "$phase_dir"
  mkdir -p "$phase_dir"
  (
    chrt --idle -p 0 "$BASHPID" 2>/dev/null || renice -n 19 -p "$BASHPID" >/dev/null
    local kind
    for kind in "$@"; do
      if build_tree "$kind" >"$phase_dir/$kind.log" 2>&1; then
        echo 0 >"$phase_dir/$kind.status"
      else
        echo 1 >"$phase_dir/$kind.status"
      fi
    done
  ) &
  builder=$!
  # An interrupted run takes the background builds with it (a script's
  # background jobs ignore SIGINT).
  trap 'trap - INT TERM; kill -TERM 0' INT TERM
}

# tests KIND TESTS_PER_CORE [ctest arguments...]: waits for the tree's build
# (a background one's output then printed), then runs its tests,
# TESTS_PER_CORE at once for each core.
tests() {
  local kind=$1 per_core=$2
  shift 2
  rm -f "build/$kind/ctest.log"
  local waited=$SECONDS
  while [[ ! -f $phase_dir/$kind.status ]] && kill -0 "$builder" 2>/dev/null; do sleep 1; done
  if [[ ! -f $phase_dir/$kind.status ]]; then
    echo "== build: $kind never ended: the background builds stopped"
    status=1
    return
  fi
  if [[ -f $phase_dir/$kind.log ]]; then
    cat "$phase_dir/$kind.log"
    echo "== build: $kind waited for $(elapsed_since "$waited") after the tests before it"
  fi
  if [[ $(<"$phase_dir/$kind.status") != 0 ]]; then
    status=1
    return
  fi
  local start=$SECONDS
  echo "== tests: $kind"
  run_ctest "$kind" "$per_core" "$@"
  echo "== tests: $kind took $(elapsed_since "$start")"
}

# The optimised tree's tests mostly wait on the simulated units (paced
# streams, time-outs; a fifth of their time is CPU time): four a core take
# about 40 % less time than two (2m10 against 3m30 on two cores beside a busy
# process). The ARM tree's (the ARM deliverables cross-compiled, their tests
# under qemu-arm) gain little from more. ThreadSanitizer runs code five to
# fifteen times slower and needs the cores to keep up with the simulated
# units' streams (at twice as many tests as cores, an FM demodulation test
# there lost samples). The AddressSanitizer tree's tests spend about half
# their time on the CPU: two a core, and they run last, since they leave no
# core idle for a build.
build_in_background arm tsan asan
build_tree release && built=0 || built=1
echo "$built" >"$phase_dir/release.status"
tests release 4
tests arm 1
tests tsan 1 -L threaded
tests asan 2
wait

# The failed tests of every tree again, so that the end of the log names them.
for log in build/*/ctest.log; do
  if grep -q 'tests FAILED' "$log"; then
    echo "== failed in $(basename "$(dirname "$log")"):"
    sed -n '/tests FAILED/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - '
  fi
done
echo "all builds: $passed passed, $failed failed"
exit $status
