#pragma once

// The device class of this build's table (kq/core/api/device_table.h, whose
// export sources this build compiles in): the ARM build's Device.

#include "kq/arm/core/device/device.h"

namespace kqapi {

using TableDevice = kqarm::Device;

}  // namespace kqapi
