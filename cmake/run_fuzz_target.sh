#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time, as its test in the clang sanitizer tree:
#   run_fuzz_target.sh FUZZER CORPUS WORK SECONDS
# The checked-in CORPUS seeds the run and is only read; inputs the run finds
# interesting go to WORK/found. When the target fails (a crash, a sanitizer
# report, a leak, an input that runs too long), each failing input is copied
# into CORPUS under its content hash, so that the replay test of every tree
# fails on it too until the fault is mended, and the test fails.
set -uo pipefail

fuzzer=$1 corpus=$2 work=$3 seconds=$4
log=$work/fuzz.log

rm -rf "$work/artifacts"
mkdir -p "$work/found" "$work/artifacts"

# -timeout: one input that runs longer than this (in seconds) is a failure;
# generous, since a loaded machine may run an input many times slower than
# an idle one.
# -rss_limit_mb: a target that grows past this is a failure (a leak or an
# allocation sized by input).
# -close_fd_mask=1: what the code under test prints to standard output (an
# image's checksum complaint, thousands of times) is dropped; libFuzzer and
# the sanitizers report on standard error.
"$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -close_fd_mask=1 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/found" "$corpus" >"$log" 2>&1
status=$?

# libFuzzer exits non-zero on every failure. It also writes "slow-unit-"
# inputs without failing: it times inputs on the wall clock, which a starved
# machine or a step of the system clock stretches, so only the inputs of a
# failure are kept.
kept=0
for artifact in "$work"/artifacts/{crash,leak,timeout,oom}-*; do
  [[ -f $artifact ]] || continue
  name="$(basename "$artifact" | cut -d- -f1)-$(sha1sum "$artifact" | cut -c1-16)"
  cp "$artifact" "$corpus/$name"
  echo "failing input kept as $corpus/$name"
  kept=$((kept + 1))
done

if ((status != 0 || kept > 0)); then
  # The end of the run says why; the progress lines before it are in the log.
  tail -n 60 "$log"
  echo "fuzz target $(basename "$fuzzer") failed (exit status $status); its whole output: $log"
  exit 1
fi
grep -E '^(Done|stat::)' "$log" || true
