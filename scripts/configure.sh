#!/usr/bin/env bash
# Configures and builds one of the three build trees under build/:
#   release  optimised, warnings as errors: libraries, tests, benchmarks,
#            examples
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer with clang 14,
#            lightly optimised (-O1: the sanitizers lose nothing, the tests
#            run far faster than at -O0): the tests and what they load, and
#            the fuzz targets as libFuzzer executables. clang compiles this
#            tree about 40 % faster than g++, and one tree serves both.
#   tsan     ThreadSanitizer with clang 14 at -O1, assertions on as in the
#            asan tree, threaded tests only: the tree builds about 30 %
#            faster and its tests take about a quarter less time than with
#            g++ at -O2, with the same runtime finding the same races
# Usage: scripts/configure.sh release|asan|tsan [target...] [extra cmake arguments...]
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
# quarter faster than with full debug information. Test code in this tree
# has none (cmake/Components.cmake). For a debugger that shows variables,
# pass e.g. "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g -DNDEBUG".
optimised=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
           "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
           "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
# The sanitizer trees: clang 14, lightly optimised. Warnings stay on but are
# not errors: g++ 12, in the optimised tree, is the compiler that the warning
# rules are kept for.
sanitized=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-g1 -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1"
           -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DVANTREL_WERROR=OFF)
case $kind in
  release) flags=("${optimised[@]}") targets_default=(all) ;;
  # Sanitized code runs a few times slower: its tests get a longer time limit.
  asan)
    flags=("${sanitized[@]}" -DVANTREL_SANITIZE=address,undefined -DVANTREL_FUZZ=ON
           -DVANTREL_TEST_TIMEOUT=300)
    targets_default=(all_tests fuzz_targets) ;;
  # Code under ThreadSanitizer runs 5 to 15 times slower: its tests get five
  # times the optimised tree's time limit.
  tsan)
    flags=("${sanitized[@]}" -DVANTREL_SANITIZE=thread -DVANTREL_TEST_TIMEOUT=600)
    targets_default=(threaded_tests) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac

cmake -S . -B "build/$kind" -G Ninja -DVANTREL_WERROR=ON "${flags[@]}" "$@" >/dev/null
((${#targets[@]})) || targets=("${targets_default[@]}")
# Two jobs beyond the cores, as ninja itself would run: a compile also waits
# on the disk and on page faults, and on a machine busy with other work the
# cores are shared out per runnable job.
cmake --build "build/$kind" --target "${targets[@]}" -- -j"$(($(nproc) + 2))"
