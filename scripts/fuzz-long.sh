#!/usr/bin/env bash
# Runs every fuzz target of the clang sanitizer tree (build/asan, made by
# scripts/configure.sh asan) for a stated time each, outside the test
# command, whose short runs only keep the corpora honest: the longer run
# before a release, which reaches the plans behind the parsers.
#   scripts/fuzz-long.sh [SECONDS_PER_TARGET] [NAME_REGEX] [PARALLEL]
# SECONDS_PER_TARGET defaults to 600, NAME_REGEX (a Python regular
# expression searched for in the target's name, e.g. '^kq_calibration$') to
# all, PARALLEL (targets fuzzed at once, one core each) to 3. Each target
# runs as its test does (cmake/run_fuzz_target.sh): an input that fails is
# copied into the target's corpus, to be committed with its fix. Work files
# and logs go to build/asan/long/<target>/. The exit status is 1 when any
# target failed; the failed ones are listed at the end.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
filter=${2:-.}
parallel=${3:-3}
tree=build/asan

if [[ ! -f $tree/CTestTestfile.cmake ]]; then
  echo "no sanitizer tree in $tree: run scripts/configure.sh asan first" >&2
  exit 2
fi
ninja -C "$tree" -j"$parallel" fuzz_targets >/dev/null || { echo "the fuzz targets do not build" >&2; exit 2; }

# Each fuzz test's command names the executable and its corpus; the time it
# was configured with is replaced by ours.
mapfile -t targets < <(ctest --test-dir "$tree" -L fuzz --show-only=json-v1 | python3 -c '
import json, re, sys
for test in json.load(sys.stdin)["tests"]:
    name = test["name"].removesuffix(".fuzz")
    if name != test["name"] and re.search(sys.argv[1], name):
        _, fuzzer, corpus = test["command"][:3]
        print(name, fuzzer, corpus)
' "$filter")
if ((${#targets[@]} == 0)); then
  echo "no fuzz target matches $filter" >&2
  exit 2
fi
echo "fuzzing ${#targets[@]} targets for ${seconds} s each, ${parallel} at once"

run_one() {
  local name=$1 fuzzer=$2 corpus=$3 work=$tree/long/$1
  mkdir -p "$work"
  if cmake/run_fuzz_target.sh "$fuzzer" "$corpus" "$work" "$seconds" >"$work/summary.txt" 2>&1; then
    echo "passed: $name ($(grep -m1 -E '^stat::number_of_executed_units' "$work/summary.txt" | awk '{print $2}') inputs)"
  else
    echo "FAILED: $name (see $work/summary.txt)"
    return 1
  fi
}

failed=()
running=0
declare -A names
# Each target runs in a process group of its own, so that an interrupted run
# stops its fuzzers too: the background ones would ignore the interrupt and
# run out their time.
set -m
trap 'for pid in "${!names[@]}"; do kill -- "-$pid" 2>/dev/null; done; exit 130' INT TERM
for entry in "${targets[@]}"; do
  read -r name fuzzer corpus <<<"$entry"
  run_one "$name" "$fuzzer" "$corpus" &
  names[$!]=$name
  running=$((running + 1))
  if ((running >= parallel)); then
    wait -n -p done_pid
    status=$?
    ((status != 0)) && failed+=("${names[$done_pid]}")
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n -p done_pid
  status=$?
  ((status != 0)) && failed+=("${names[$done_pid]}")
  running=$((running - 1))
done

if ((${#failed[@]} > 0)); then
  echo "failed targets: ${failed[*]}"
  exit 1
fi
echo "every target ran clean"
