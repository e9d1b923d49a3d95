#!/usr/bin/env bash
# Configures and builds the ARM tree build/arm: libkq_api_arm and kqpanel
# cross-compiled for 32-bit hard-float ARM Linux, with the tests of both,
# which ctest runs under qemu-arm (ctest --test-dir build/arm).
# Usage: scripts/arm-build.sh [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

tree=build/arm
sysroot=$PWD/$tree/sysroot
scripts/arm-sysroot.sh "$sysroot"

# Only what the ARM deliverables are made of, their tests and the ARM
# build's example (run as a test: examples/CMakeLists.txt). The
# window tests of the panel stay on this machine (kq/arm/README.md).
cmake -S . -B "$tree" -G Ninja -DVANTREL_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-arm-linux-gnueabihf.cmake" \
  -DVANTREL_ARM_SYSROOT="$sysroot" \
  "-DVANTREL_COMPONENTS=platform;dsp;platform_on_dsp;sim;instrument;kq;panel;examples" \
  "-DVANTREL_TEST_LABELS=kqarm;panel" \
  -DVANTREL_TEST_TIMEOUT=300 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "$@" >/dev/null
# Two jobs beyond the cores, as scripts/configure.sh runs.
cmake --build "$tree" --target kq_api_arm kqpanel all_tests -- -j"$(($(nproc) + 2))"
