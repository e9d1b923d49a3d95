#!/usr/bin/env bash
# Times the test command the way CI may run it on a small machine: a fresh
# clone of the committed HEAD in a temporary folder, `.ci/run` pinned to two
# cores, and ccache off, so that every source compiles cold as on a new
# machine. Prints the time of each phase (install, each tree's build and
# tests) and the total; CI stops a run at 90 minutes and the budget for the
# test command is 45. With --busy, one busy process shares the two cores: a
# margin for a CI machine that runs other work beside ours.
# Usage: scripts/time-ci.sh [--busy] [cores, default 0,1]   (log kept in the clone)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
busy_loop=false
if [[ ${1:-} == --busy ]]; then
  busy_loop=true
  shift
fi
cores=${1:-0,1}

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-time-ci.XXXXXX")
git clone -q "$source_dir" "$work/clone"
log="$work/run.log"

if $busy_loop; then
  taskset -c "$cores" sh -c 'while :; do :; done' &
  busy=$!
  trap 'kill "$busy" 2>/dev/null || true' EXIT
fi
trap 'exit 130' INT TERM

echo "timing $(git -C "$work/clone" log -1 --format='%h %s') on cores $cores$($busy_loop && echo ' beside a busy process'); log: $log"
start=$SECONDS
set +e
(cd "$work/clone" && CI=true CCACHE_DISABLE=1 taskset -c "$cores" bash .ci/run </dev/null) 2>&1 |
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    # Phase lines as they come, stamped with the time since the start.
    if [[ $line == "== "* || $line == "all builds:"* ]]; then
      printf '[%3dm%02ds] %s\n' $(((SECONDS - start) / 60)) $(((SECONDS - start) % 60)) "$line"
    fi
  done
rc=${PIPESTATUS[0]}
set -e
total=$((SECONDS - start))
printf 'total: %dm%02ds, exit status %d\n' $((total / 60)) $((total % 60)) "$rc"
exit "$rc"
