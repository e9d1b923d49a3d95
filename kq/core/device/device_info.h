#pragma once

// The identity of the opened analyzer, as read at open.

#include <cstdint>

#include "kq/core/kq_api.h"

namespace kq {

struct DeviceInfo {
  char serialString[16] = {};    // the 8-character FTDI serial text
  char firmwareString[16] = {};  // the firmware version text
  int32_t serialNumber = 0;      // serialString read as a decimal number
  bool calInFlash = false;       // firmware character 10 is '1'
  kqDeviceType deviceType = 0;
};

}  // namespace kq
