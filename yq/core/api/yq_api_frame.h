#pragma once

// The check frame every export runs through: the handle (-4), then the
// export's own pointer (-3) and range (-2) checks, then one YqDevice method
// whose status is returned unchanged. No exception crosses the C interface:
// whatever the body throws is caught here and turned into a status.

#include <utility>

#include "yq/core/api/device_table.h"
#include "yq/core/device/yq_device.h"
#include "yq/core/yq_api.h"
#include "instrument/units/export_checks.h"

namespace yq {

template <typename Body>
YqStatus Guarded(Body&& body) noexcept {
  return exportcheck::Guarded<yqAllocationErr>(std::forward<Body>(body));
}

// Looks the handle up (-4 for a handle beyond the table, negative ones
// included, or an empty slot) and runs body(YqDevice&) under the exception
// guard.
template <typename Body>
YqStatus WithDevice(int handle, Body&& body) noexcept {
  return exportcheck::WithDevice<yqAllocationErr, yqInvalidDeviceErr>(
      [](int h) { return Devices().At(h); }, handle, std::forward<Body>(body));
}

using exportcheck::Above;
using exportcheck::AllFinite;

}  // namespace yq
