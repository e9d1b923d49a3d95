#pragma once

// The device class of this library's table (device_table.h): the kq
// library's Device. The ARM build names its own in a header of the same name.

#include "kq/core/device/device.h"

namespace kq {

using TableDevice = kq::Device;
// Opening finds the unit with the serial number the client passes.
inline constexpr bool kOpenFindsTheSerial = true;

}  // namespace kq
