#pragma once

// What every wz export shares: the device-number check and the boundary that
// turns anything thrown into a status.

#include "wz/core/api/device_table.h"
#include "wz/core/device/device.h"
#include "wz/core/wz_api.h"
#include "instrument/units/export_checks.h"

namespace wz {

// Runs body() and returns its status; running out of memory or threads
// becomes wzAllocationLimitErr.
template <typename Body>
wzStatus Guarded(Body&& body) noexcept {
  return instrument::exportcheck::Guarded<wzAllocationLimitErr>(body);
}

// body(device) for an open device number, else wzDeviceNotOpenErr.
template <typename Body>
wzStatus WithDevice(int32_t device, Body&& body) noexcept {
  return instrument::exportcheck::WithDevice<wzAllocationLimitErr, wzDeviceNotOpenErr>(
      [](int handle) { return Devices().At(handle); }, device, body);
}

}  // namespace wz
