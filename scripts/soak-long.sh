#!/usr/bin/env bash
# Runs the soak of each device family (sim/soak: random transport faults,
# aborts and reopens against the simulated units, with a watchdog on every
# call and a memory trend) from the clang sanitizer tree (build/asan, made
# by scripts/configure.sh asan) for a stated time each, with a fresh seed,
# all at once: the longer run before a release. The test command runs each
# for a minute with a fixed seed.
#   scripts/soak-long.sh [SECONDS_PER_FAMILY] [FAMILY_REGEX]
# SECONDS_PER_FAMILY defaults to 600, FAMILY_REGEX (a Python regular
# expression searched for in the family's name, e.g. '^kq$') to all. Each
# run prints its seed first: `<tree>/<folder>/<family>_soak --seed N
# --seconds S --verbose` replays it. Logs go to build/asan/long/soak/<family>.log.
# The exit status is 1 when any family failed; the failed ones are listed at
# the end.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
filter=${2:-.}
tree=build/asan

if [[ ! -f $tree/CTestTestfile.cmake ]]; then
  echo "no sanitizer tree in $tree: run scripts/configure.sh asan first" >&2
  exit 2
fi

# Each soak test's command names its program; the seed and time it was
# registered with are replaced by ours.
mapfile -t soaks < <(ctest --test-dir "$tree" -L soak --show-only=json-v1 | python3 -c '
import json, re, sys
for test in json.load(sys.stdin)["tests"]:
    family = test["name"].removesuffix(".soak")
    if family != test["name"] and re.search(sys.argv[1], family):
        print(family, test["command"][0])
' "$filter")
if ((${#soaks[@]} == 0)); then
  echo "no soak matches $filter" >&2
  exit 2
fi
targets=()
for entry in "${soaks[@]}"; do
  read -r family program <<<"$entry"
  targets+=("$(basename "$program")")
done
ninja -C "$tree" -j4 "${targets[@]}" >/dev/null || { echo "the soak programs do not build" >&2; exit 2; }

logs=$tree/long/soak
mkdir -p "$logs"
echo "soaking ${#soaks[@]} families for ${seconds} s each, all at once"

# Every soak runs in a process group of its own, so that an interrupted run
# stops them all.
set -m
declare -A families
trap 'for pid in "${!families[@]}"; do kill -- "-$pid" 2>/dev/null; done; exit 130' INT TERM
for entry in "${soaks[@]}"; do
  read -r family program <<<"$entry"
  ASAN_OPTIONS=abort_on_error=0:detect_leaks=1:halt_on_error=1:strict_string_checks=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$program" --seconds "$seconds" >"$logs/$family.log" 2>&1 &
  families[$!]=$family
done

failed=()
for pid in "${!families[@]}"; do
  family=${families[$pid]}
  if wait "$pid"; then
    echo "passed: $family ($(grep -m1 -oE 'seed [0-9]+' "$logs/$family.log"))"
  else
    echo "FAILED: $family (see $logs/$family.log)"
    failed+=("$family")
  fi
done

if ((${#failed[@]} > 0)); then
  echo "failed families: ${failed[*]}"
  exit 1
fi
echo "every family soaked clean"
