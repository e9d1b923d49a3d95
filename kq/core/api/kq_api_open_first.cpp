// Open of the first analyzer listed, and the calibration-cache folder.

#include "kq/core/api/kq_api_frame.h"
#include "kq/core/support/cal_folder.h"

using kq::Guarded;
using kq::kSlots;

// Opens whichever analyzer is listed first, by passing its serial to kqOpenDeviceBySerialNumber,
// which checks the device pointer and takes the table mutex itself. Also sets the calibration
// folder.
kqStatus kqOpenDevice(int* device) {
  return Guarded([&]() -> kqStatus {
    int serials[kSlots] = {};
    if (kq::ListUnits(serials) == 0) return kqDeviceNotFoundErr;
    return kqOpenDeviceBySerialNumber(device, serials[0]);
  });
}

kqStatus kqSetCalFilePath(const char* path) {
  return Guarded([&]() -> kqStatus {
    kq::setCalFilePath(path != nullptr ? path : "");
    return kqNoError;
  });
}
