#!/bin/bash
# The layer check refuses exactly the crossing includes of the fixture tree:
# each kind of crossing once, beside includes it must let pass (a lower layer,
# a peer's public header, kq/arm reading kq, a test including anything, a
# header beside its source). Inside a library the ranks come from its README's
# table: a folder including a higher one, a public header including a layer,
# and a source or header in a folder no row ranks are refused, while the
# longest row that fits a path decides (zr's engine factory stem ranks above
# the engine folders that the shorter `engines/` row covers).
set -u
here=$(cd "$(dirname "$0")" && pwd)
expected='dsp/window.cpp:3
instrument/base/plans.h:4
kq/arm/core/transport/link.cpp:2
kq/core/device/device.cpp:2
panel/core/panel_window.cpp:2
panel/core/traces.cpp:1
platform/win32/serial_port.cpp:2
zr/core/device/device.cpp:6
zr/core/device/device.cpp:7
zr/core/device/device.cpp:8
zr/core/device/device.cpp:9
zr/core/odd/stray.cpp:1
zr/core/zr_api.h:3
zr/engines/sweep/sweep_engine.cpp:3
zr/engines/sweep/sweep_engine.cpp:4
zr/engines/sweep/sweep_engine.cpp:5'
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
