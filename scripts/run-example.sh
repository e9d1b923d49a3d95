#!/usr/bin/env bash
# Installs what is missing, builds every deliverable (optimised) and runs the
# example clients against simulated instruments.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/configure.sh release

shopt -s nullglob
examples=(build/release/examples/example_*)
if ((${#examples[@]} == 0)); then
  # No device library yet: the signal-processing benchmark is the main job.
  build/release/bench/bench_dsp --benchmark_min_time=0.05
  exit 0
fi
for example in "${examples[@]}"; do
  echo "== $(basename "$example")"
  "$example"
done
