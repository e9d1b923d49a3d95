#pragma once

// The open exports of both kq builds, for the shared checks of an open that
// meets a unit it may not drive (instrument/tests/support/open_refusal_checks.h).

#include "instrument/tests/support/open_refusal_checks.h"
#include "kq/core/kq_api_common.h"

namespace kq_test {

inline openrefusal_test::OpenExports KqOpenExports() {
  openrefusal_test::OpenExports exports;
  exports.failure = kqDeviceNotFoundErr;
  exports.plainText = "Device not found";
  exports.open = [](int serial, int* device) { return kqOpenDeviceBySerialNumber(device, serial); };
  exports.close = [](int device) { return kqCloseDevice(device); };
  exports.text = [](int status) { return kqGetErrorString(static_cast<kqStatus>(status)); };
  return exports;
}

}  // namespace kq_test
