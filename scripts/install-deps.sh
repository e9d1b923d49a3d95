#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libusb-1.0-0-dev libftdi1-dev libfftw3-dev libgtk2.0-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libvolk2-dev  # benchmarks only: the reference kernels
  xvfb
  clang-14 libclang-rt-14-dev
  lld  # the test executables' linker (cmake/ProjectOptions.cmake)
)
# The ARM tree: the cross compiler and the emulator its tests run under (its
# libraries come from scripts/arm-sysroot.sh).
packages+=(g++-arm-linux-gnueabihf qemu-user)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
