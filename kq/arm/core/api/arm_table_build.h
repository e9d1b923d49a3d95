#pragma once

// The ARM build's build of the export table (kq/core/api/device_table.h,
// whose export sources this build compiles in): the ARM build's Device.
// Opening takes the first channel pair no process has open, whatever serial
// number the client passes: an open unit is never taken twice, and the
// number names none.

#include "kq/arm/core/device/device.h"

namespace kqarm {

struct ArmTableBuild {
  using Device = kqarm::Device;
  static constexpr bool kOpenFindsTheSerial = false;
};

}  // namespace kqarm
