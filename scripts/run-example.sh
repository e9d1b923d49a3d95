#!/usr/bin/env bash
# Installs what is missing, builds the example clients (optimised) with the
# libraries and the simulated instruments they run against, and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/configure.sh release examples

for example in build/release/examples/example_*; do
  echo "== $(basename "$example")"
  "$example"
done
