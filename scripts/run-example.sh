#!/usr/bin/env bash
# Installs what is missing, builds every deliverable (optimised) and runs the
# example clients against simulated instruments.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/configure.sh release

for example in build/release/examples/example_*; do
  echo "== $(basename "$example")"
  "$example"
done
