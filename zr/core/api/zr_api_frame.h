#pragma once

// The check frame every export runs through: the handle, then the export's own
// pointer and range checks, then one ZrDevice method whose status is returned
// unchanged. No exception crosses the C interface: whatever the body throws is
// caught here and turned into a status.

#include <cstdint>
#include <initializer_list>

#include "zr/core/api/device_table.h"
#include "zr/core/shared/numeric.h"
#include "zr/core/zr_api.h"
#include "zr/core/device/zr_device.h"

namespace zrapi {

template <typename Body>
ZrStatus Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    // The library throws only when memory, threads or other system resources
    // run out (std::bad_alloc, std::system_error).
    return zrAllocationErr;
  }
}

// Looks the handle up (-3 for a bad handle or an empty slot) and runs
// body(ZrDevice&) under the exception guard.
template <typename Body>
ZrStatus WithDevice(int handle, Body&& body) noexcept {
  return Guarded([&]() -> ZrStatus {
    ZrDevice* device = DeviceAt(handle);
    if (device == nullptr) return zrInvalidDeviceErr;
    return body(*device);
  });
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

// Enumerations arrive as any 32-bit value; range checks compare unsigned.
template <typename Enum>
constexpr bool Above(Enum value, uint32_t max) {
  return static_cast<uint32_t>(value) > max;
}

constexpr bool AllFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!zr::IsFinite(v)) return false;
  }
  return true;
}

}  // namespace zrapi
