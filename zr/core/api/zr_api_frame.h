#pragma once

// The check frame every export runs through: the handle, then the export's own
// pointer and range checks, then one ZrDevice method whose status is returned
// unchanged. No exception crosses the C interface: whatever the body throws is
// caught here and turned into a status.

#include <utility>

#include "zr/core/api/device_table.h"
#include "instrument/units/export_checks.h"
#include "zr/core/zr_api.h"
#include "zr/core/device/zr_device.h"

namespace zr {

template <typename Body>
ZrStatus Guarded(Body&& body) noexcept {
  return exportcheck::Guarded<zrAllocationErr>(std::forward<Body>(body));
}

// Looks the handle up (-3 for a bad handle or an empty slot) and runs
// body(ZrDevice&) under the exception guard.
template <typename Body>
ZrStatus WithDevice(int handle, Body&& body) noexcept {
  return exportcheck::WithDevice<zrAllocationErr, zrInvalidDeviceErr>(DeviceAt, handle, std::forward<Body>(body));
}

// As WithDevice, for the exports that need segmented-capture hardware: a unit
// without it answers -3 like a missing one.
template <typename Body>
ZrStatus WithSegmentedDevice(int handle, Body&& body) noexcept {
  return WithDevice(handle, [&](ZrDevice& device) -> ZrStatus {
    if (!device.HasSegmentedIQCapability()) return zrInvalidDeviceErr;
    return body(device);
  });
}

using exportcheck::Above;
using exportcheck::AllFinite;

}  // namespace zr
