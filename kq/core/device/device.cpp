// Open, identification, close and preset.

#include "kq/core/device/device.h"

#include <cstdlib>
#include <cstring>

#include "kq/engines/shared/fft.h"
#include "kq/engines/shared/video_proc.h"
#include "platform/ipp/ipp_memory.h"

namespace kq {
namespace {

// Firmware text positions: the model family and its variant.
constexpr int kFamilyChar = 8;
constexpr int kVariantChar = 10;
// Identification gets one port cycle to bring a unit to its senses.
constexpr int kIdentifyRounds = 2;

}  // namespace

Device::Device() {
  settings_.LoadDefaults();
  ippInit();
}

Device::~Device() {
  if (IsOpen()) CloseDevice();
}

kqStatus Device::OpenDevice(int serial) {
  for (int round = 0; round < kIdentifyRounds; ++round) {
    int serials[USBInterface::kMaxDevices] = {};
    int dataIndex[USBInterface::kMaxDevices] = {};
    int commandIndex[USBInterface::kMaxDevices] = {};
    int count = 0;
    USBInterface::GetVantrelDevices(serials, dataIndex, commandIndex, &count);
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
    open_.store(true, std::memory_order_release);
    return kqNoError;
  }
  return kqDeviceNotFoundErr;
}

// Reads the identity and derives the device type from the firmware text;
// false for a family this library does not know.
bool Device::Identify() {
  usb_.GetSerialNumber(info_.serialString);
  info_.serialNumber = static_cast<int32_t>(std::strtol(info_.serialString, nullptr, 10));
  usb_.GetFirmwareVersion(info_.firmwareString);
  info_.firmwareString[sizeof(info_.firmwareString) - 1] = '\0';
  info_.calInFlash = info_.firmwareString[kVariantChar] == '1';
  switch (info_.firmwareString[kFamilyChar]) {
    case '1':
      info_.deviceType = 1;
      usb_.SetVoltageReadback(false);
      return true;
    case '2':
      info_.deviceType = 2;
      usb_.SetVoltageReadback(info_.calInFlash);
      return true;
    case '3': {
      usb_.KQ30AdjustLNA();
      const bool plain = info_.firmwareString[kVariantChar] == '0';
      info_.deviceType = plain ? 3 : 4;
      usb_.SetVoltageReadback(!plain);
      return true;
    }
    default:
      return false;
  }
}

void Device::InitializeState() { settings_.LoadDefaults(); }

kqStatus Device::CloseDevice() {
  Abort();
  usb_.Shutdown();
  open_.store(false, std::memory_order_release);
  return kqNoError;
}

kqStatus Device::Preset() {
  Abort();
  usb_.CycleThePorts();
  open_.store(false, std::memory_order_release);
  return kqNoError;
}

void Device::DestroyEngine() {
  // The engine's threads use the FFT and video processor: it goes first.
  engine_.reset();
  video_.reset();
  fft_.reset();
}

kqStatus Device::Abort() {
  mode_ = kModeIdle;
  DestroyEngine();
  if (usb_.IFOutputOn()) usb_.DisableKQ30IFOutput();
  return kqNoError;
}

}  // namespace kq
