#pragma once

// The kq library's build of the export table (device_table.h): the kq
// library's Device, opened by the serial number the client passes.

#include "kq/core/device/kq_device.h"

namespace kq {

struct KqTableBuild {
  using Device = kq::Device;
  static constexpr bool kOpenFindsTheSerial = true;
};

}  // namespace kq
