#include "yq/core/maintenance/boot_unit.h"

#include <memory>
#include <mutex>

#include "instrument/transport/usb_device.h"

namespace yq::boot {
namespace {

std::mutex gMutex;
std::unique_ptr<DeviceInterface> gUnit;  // guarded by gMutex

}  // namespace

YqStatus Hold(libusb_device_handle* handle) {
  auto unit = std::make_unique<DeviceInterface>();
  if (unit->ConnectBoot(handle) != 0) {
    CloseUSBDevice(handle);
    return yqDeviceNotFoundErr;
  }
  std::lock_guard lock(gMutex);
  gUnit = std::move(unit);
  return yqNoError;
}

bool Holding() {
  std::lock_guard lock(gMutex);
  return gUnit != nullptr;
}

bool Release() {
  std::unique_ptr<DeviceInterface> unit;
  {
    std::lock_guard lock(gMutex);
    unit = std::move(gUnit);
  }
  if (unit == nullptr) return false;
  unit->PresetDevice();
  return true;
}

YqStatus Checked(int handle, DeviceInterface*& unit) {
  std::lock_guard lock(gMutex);
  if (gUnit == nullptr) return yqDeviceNotFoundErr;
  if (handle != 0) return yqInvalidDeviceErr;
  unit = gUnit.get();
  return yqNoError;
}

}  // namespace yq::boot
