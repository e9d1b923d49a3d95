#!/bin/bash
# The layer check refuses exactly the crossing includes of the fixture tree:
# each kind of crossing once, beside includes it must let pass (a lower layer,
# a peer's public header, kq/arm reading kq, a test including anything, a
# header beside its source), and the panel's known kq exceptions only for the
# files listed, not for another panel source including the same header.
set -u
here=$(cd "$(dirname "$0")" && pwd)
expected='dsp/window.cpp:3
instrument/base/plans.h:4
kq/core/device/device.cpp:2
panel/core/panel_window.cpp:2
panel/core/traces.cpp:1
platform/win32/serial_port.cpp:2
zr/core/device/device.cpp:6
zr/core/device/device.cpp:7
zr/core/device/device.cpp:8
zr/core/device/device.cpp:9'
output=$("$here/../check_layers.sh" "$here/layers_fixture")
status=$?
refused=$(printf '%s\n' "$output" | cut -d: -f1,2 | LC_ALL=C sort)
if [ "$status" -ne 1 ] || [ "$refused" != "$expected" ]; then
  echo "exit status $status (1 expected); the check said:"
  printf '%s\n' "$output"
  echo "refusals expected at:"
  printf '%s\n' "$expected"
  exit 1
fi
echo "every crossing include refused, nothing else"
