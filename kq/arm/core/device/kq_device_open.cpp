// Open: take the first free unit, identify it, load its calibration from
// flash, and check its firmware against the oldest this library drives.

#include "kq/arm/core/device/kq_device.h"

#include "kq/core/calibration/calibration_link.h"

namespace kqarm {
namespace {

// The firmware text's revision character, and the oldest revision this
// library drives on each model that has a gate.
constexpr int kRevisionChar = 11;
constexpr char kOldestType2Revision = '1';
constexpr char kOldestType4Revision = '2';

}  // namespace

kqStatus Device::OpenDevice(int /*serial*/) {
  // Initialize reports 0 when it found no free pair, a negative value when
  // it could not open one.
  const int opened = usb_.Initialize();
  usb_.SetupInitialState();
  if (opened <= 0) return kqDeviceNotFoundErr;
  if (!Identify()) {
    // Not a unit we know: its channels are closed again, so that the pair
    // is free for the next open rather than held by a closed slot.
    usb_.Shutdown();
    return kqDeviceNotFoundErr;
  }
  usb_.SetDeviceType(info_.deviceType);
  InitializeState();
  kq::LinkCalibration<DeviceInterface> calibrationLink(usb_);
  const kqStatus calibrated = corrections_.InitializeFromFlash(
      kq::UnitIdentity{info_.serialNumber, info_.calInFlash, info_.deviceType}, calibrationLink);
  if (calibrated < kqNoError) {
    CloseDevice();
    return calibrated;
  }
  MarkOpen();
  return FirmwareSupported() ? kqNoError : kqIncompatibleFirmwareErr;
}

bool Device::FirmwareSupported() const {
  const char revision = info_.firmwareString[kRevisionChar];
  if (info_.deviceType == 4) return revision >= kOldestType4Revision;
  if (info_.deviceType == 2) return revision >= kOldestType2Revision;
  return true;
}

}  // namespace kqarm
