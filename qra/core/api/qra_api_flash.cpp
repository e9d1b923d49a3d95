// The maintenance exports that reach the unit's flash. Flash requests are
// refused while a repeated output runs: SPI mode takes the unit's bus away
// from the stream.

#include "qra/core/api/qra_api_frame.h"
#include "qra/core/calibration/cal_images.h"
#include "qra/core/device/flash_maintenance.h"
#include "qra/core/frontend/vco_table.h"
#include "qra/core/transport/device_interface.h"

using qra::Device;
using qra::WithDevice;

namespace {

// The handle check, then `call` unless a repeat runs on the handle.
template <typename Call>
QraStatus WithIdleDevice(int handle, Call call) {
  return WithDevice(handle, [&](Device& device) -> int {
    if (device.RepeatActive()) return qraWaveformActiveErr;
    return call(device);
  });
}

// An image of the other model would be written over the unit's other
// areas (a QRA80 image reaches past the QRA50's VCO table).
template <typename Image>
QraStatus WriteImageOfModel(int handle, const Image& image, QraDeviceType model) {
  return WithIdleDevice(handle, [&](Device& device) {
    if (device.GetDeviceType() != model) return static_cast<int>(qraInvalidParameterErr);
    return qra::WriteAdjustments(device, image);
  });
}

}  // namespace

bool qraDeviceIsPresent() {
  try {
    return !qra::DeviceInterface::GetAllUSBDevices(false).empty();
  } catch (...) {
    return false;
  }
}

QraStatus qraMemSetSpiMode(int handle, bool on) {
  return WithIdleDevice(handle, [&](Device& device) { return device.SetSpiMode(on); });
}

QraStatus qraMemReadFlashPage(int handle, int page, uint8_t* data) {
  return WithIdleDevice(handle, [&](Device& device) {
    return data == nullptr ? static_cast<int>(qraNullPtrErr) : device.ReadFlash(page, data);
  });
}

QraStatus qraMemWriteFlashPage(int handle, int page, const uint8_t* data) {
  return WithIdleDevice(handle, [&](Device& device) {
    return data == nullptr ? static_cast<int>(qraNullPtrErr) : device.WriteFlash(page, data);
  });
}

QraStatus qraMemClearFlashPage(int handle, int sector) {
  return WithIdleDevice(handle, [&](Device& device) { return device.ClearFlash(sector); });
}

QraStatus qraBootStrapDevice(const char*, bool& ok) {
  ok = false;
  return qraNoError;
}

QraStatus qraMemClearFX3(int handle) {
  return WithIdleDevice(handle, [&](Device& device) { return qra::ClearFx3(device); });
}

QraStatus qraMemHasFX3(int handle, bool& has) {
  return WithIdleDevice(handle, [&](Device& device) { return qra::HasFx3(device, has); });
}

// No firmware image format is loaded by this library. SPI mode is switched
// off again, so the unit is not left unable to stream.
QraStatus qraMemWriteFX3(int handle, const char* path, int) {
  return WithIdleDevice(handle, [&](Device& device) {
    if (path == nullptr) return static_cast<int>(qraNullPtrErr);
    if (const int on = device.SetSpiMode(true); on != qraNoError) return on;
    device.SetSpiMode(false);
    return static_cast<int>(qraFileIOErr);
  });
}

QraStatus qraMemClearAdjustments(int handle) {
  return WithIdleDevice(handle, [&](Device& device) { return qra::ClearAdjustments(device); });
}

QraStatus qraMemHasAdjustments(int handle, bool& has) {
  return WithIdleDevice(handle, [&](Device& device) { return qra::HasAdjustments(device, has); });
}

QraStatus qraMemReadAdjustments(int handle, Qra50CalData& image) {
  return WithIdleDevice(handle, [&](Device& device) { return qra::ReadAdjustments(device, image); });
}

QraStatus qraMemReadAdjustments(int handle, Qra80CalData& image) {
  return WithIdleDevice(handle, [&](Device& device) { return qra::ReadAdjustments(device, image); });
}

QraStatus qraMemWriteAdjustments(int handle, const Qra50CalData& image) {
  return WriteImageOfModel(handle, image, QRA50);
}

QraStatus qraMemWriteAdjustments(int handle, const Qra80CalData& image) {
  return WriteImageOfModel(handle, image, QRA80);
}

QraStatus qraMemClearCBB(int handle) {
  return WithIdleDevice(handle, [&](Device& device) { return qra::ClearVcoTable(device); });
}

QraStatus qraMemHasCBB(int handle, bool& has) {
  return WithIdleDevice(handle, [&](Device& device) { return qra::HasVcoTable(device, has); });
}

QraStatus qraMemWriteCBB(int handle, const QraCBBData& table) {
  return WithIdleDevice(handle, [&](Device& device) { return qra::WriteVcoTable(device, table); });
}

QraStatus qraWriteNewDACToFlash(int handle, uint16_t code) {
  return WithIdleDevice(handle, [&](Device& device) { return qra::WriteNewDACToFlash(device, code); });
}
