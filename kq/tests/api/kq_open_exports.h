#pragma once

// The open exports of both kq builds, for the shared checks of an open that
// meets a unit it may not drive (instrument/tests/support/open_refusal_checks.h).

#include "instrument/tests/support/open_refusal_checks.h"
#include "kq/core/kq_api_common.h"

namespace kq_test {

inline instrument_test::OpenExports KqOpenExports() {
  return instrument_test::ExportsOf(kqDeviceNotFoundErr, "Device not found", kqOpenDeviceBySerialNumber,
                                     kqCloseDevice, kqGetErrorString);
}

}  // namespace kq_test
