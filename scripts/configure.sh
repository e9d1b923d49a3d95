#!/usr/bin/env bash
# Configures and builds one of the three build trees under build/:
#   release  optimised, warnings as errors: libraries, tests, benchmarks,
#            examples
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer, lightly optimised
#            (-O1: the sanitizers lose nothing, the tests run far faster
#            than at -O0): the tests and what they load
#   tsan     ThreadSanitizer, threaded tests only
# Usage: scripts/configure.sh release|asan|tsan [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

kind=$1
shift
case $kind in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) target=all ;;
  asan)
    flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1"
           -DVANTREL_SANITIZE=address,undefined)
    target=all_tests ;;
  tsan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_SANITIZE=thread) target=threaded_tests ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac

cmake -S . -B "build/$kind" -G Ninja -DVANTREL_WERROR=ON "${flags[@]}" "$@" >/dev/null
cmake --build "build/$kind" --target "$target" -- -j"$(nproc)"
