#!/usr/bin/env bash
# Configures and builds one of the three build trees under build/:
#   release  optimised, warnings as errors: libraries, tests, benchmarks,
#            examples
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer, lightly optimised
#            (-O1: the sanitizers lose nothing, the tests run far faster
#            than at -O0): the tests and what they load
#   tsan     ThreadSanitizer, threaded tests only
#   fuzz     the fuzz targets only, as libFuzzer executables (clang 14, with
#            AddressSanitizer + UndefinedBehaviorSanitizer)
# Usage: scripts/configure.sh release|asan|tsan|fuzz [target...] [extra cmake arguments...]
# Targets (e.g. `examples`) narrow the build to what they need.
set -euo pipefail
cd "$(dirname "$0")/.."

kind=$1
shift
targets=()
while (($#)) && [[ $1 != -* ]]; do
  targets+=("$1")
  shift
done
# Debug information is line tables only (-g1): sanitizer reports, backtraces
# and profiles keep function, file and line, and every tree compiles about a
# quarter faster than with full debug information. For a debugger that shows
# variables, pass e.g. "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g -DNDEBUG".
optimised=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
           "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
           "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
case $kind in
  release) flags=("${optimised[@]}") target=all ;;
  # Sanitized code runs a few times slower: its tests get a longer time limit.
  asan)
    flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-g1 -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1"
           -DVANTREL_SANITIZE=address,undefined -DVANTREL_TEST_TIMEOUT=300)
    target=all_tests ;;
  # Code under ThreadSanitizer runs 5 to 15 times slower: its tests get five
  # times the optimised tree's time limit.
  tsan) flags=("${optimised[@]}" -DVANTREL_SANITIZE=thread -DVANTREL_TEST_TIMEOUT=600) target=threaded_tests ;;
  # Warnings stay on but are not errors: g++ 12 is the compiler that the
  # warning rules are kept for.
  fuzz) flags=("${optimised[@]}" -DVANTREL_FUZZ=ON -DVANTREL_WERROR=OFF
               -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14) target=fuzz_targets ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac

cmake -S . -B "build/$kind" -G Ninja -DVANTREL_WERROR=ON "${flags[@]}" "$@" >/dev/null
((${#targets[@]})) || targets=("$target")
cmake --build "build/$kind" --target "${targets[@]}" -- -j"$(nproc)"
