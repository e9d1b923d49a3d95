#pragma once

// The device class of this build's table (kq/core/api/device_table.h, whose
// export sources this build compiles in): the ARM build's Device.

#include "kq/arm/core/device/device.h"

namespace kq {

using TableDevice = kqarm::Device;
// Opening takes the first channel pair no process has open, whatever serial
// number the client passes: an open unit is never taken twice, and the
// number names none.
inline constexpr bool kOpenFindsTheSerial = false;

}  // namespace kq
