#pragma once

// The kq library's build of the export table (kq/core/api/device_table.h):
// its Device, opened by the serial number the client passes. The build puts
// this folder on the include path of the kq exports; the ARM build puts its
// own table_build.h there in its place.

#include "kq/core/device/kq_device.h"

namespace kq {

struct TableBuild {
  using Device = kq::Device;
  static constexpr bool kOpenFindsTheSerial = true;
};

}  // namespace kq
