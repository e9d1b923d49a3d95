// Open: find the unit, open its channels, identify it, load its calibration.

#include "kq/core/device/kq_device.h"

namespace kq {
namespace {

// Identification gets one port cycle to bring a unit to its senses.
constexpr int kIdentifyRounds = 2;

}  // namespace

kqStatus Device::OpenDevice(int serial) {
  for (int round = 0; round < kIdentifyRounds; ++round) {
    int serials[DeviceInterface::kMaxDevices] = {};
    int dataIndex[DeviceInterface::kMaxDevices] = {};
    int commandIndex[DeviceInterface::kMaxDevices] = {};
    int count = 0;
    DeviceInterface::GetVantrelDevices(serials, dataIndex, commandIndex, &count);
    int entry = -1;
    for (int i = 0; i < count; ++i) {
      if (serials[i] == serial) entry = i;
    }
    if (entry < 0) return kqDeviceNotFoundErr;

    usb_.InitializeWithFTDIIndex(dataIndex[entry], commandIndex[entry]);
    usb_.SetupInitialState();
    if (usb_.InitializeWithFTDIIndex(dataIndex[entry], commandIndex[entry]) < 0) return kqDeviceNotFoundErr;

    if (!Identify()) {
      if (round + 1 < kIdentifyRounds) {
        usb_.CycleThePorts();  // list and open again
        continue;
      }
      // Not a unit we know: the channels are closed again, so that the unit
      // stays listed and can be opened once it answers.
      usb_.Shutdown();
      return kqDeviceNotFoundErr;
    }

    usb_.SetDeviceType(info_.deviceType);
    InitializeState();
    const kqStatus calibrated = corrections_.Initialize(
        UnitIdentity{info_.serialNumber, info_.calInFlash, info_.deviceType}, &usb_);
    if (calibrated < kqNoError) {
      CloseDevice();
      return calibrated;
    }
    MarkOpen();
    return kqNoError;
  }
  return kqDeviceNotFoundErr;
}

}  // namespace kq
