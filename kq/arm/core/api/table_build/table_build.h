#pragma once

// The ARM build's build of the export table (kq/core/api/device_table.h,
// whose export sources this build compiles in over its own device). The
// build puts this folder on the include path of the ARM build's exports, in
// place of the kq library's. Opening takes the first channel pair no process
// has open, whatever serial number the client passes: an open unit is never
// taken twice, and the number names none.

#include "kq/arm/core/device/kq_device.h"

namespace kq {

struct TableBuild {
  using Device = kqarm::Device;
  static constexpr bool kOpenFindsTheSerial = false;
};

}  // namespace kq
