#include "yq/core/maintenance/boot_unit.h"

#include <memory>
#include <mutex>

#include "instrument/transport/usb_device.h"

namespace yq::boot {
namespace {

struct HeldUnit {
  std::mutex mutex;
  std::unique_ptr<DeviceInterface> unit;  // guarded by mutex
};

// Never destroyed: a unit still held when the process exits stays open until
// it ends, whatever thread exits and whatever call another thread is still
// making on it.
HeldUnit& Held() {
  static HeldUnit* const held = new HeldUnit;
  return *held;
}

}  // namespace

YqStatus Hold(libusb_device_handle* handle) {
  auto unit = std::make_unique<DeviceInterface>();
  if (unit->ConnectBoot(handle) != 0) {
    instrument::CloseUSBDevice(handle);
    return yqDeviceNotFoundErr;
  }
  HeldUnit& held = Held();
  std::lock_guard lock(held.mutex);
  held.unit = std::move(unit);
  return yqNoError;
}

bool Holding() {
  HeldUnit& held = Held();
  std::lock_guard lock(held.mutex);
  return held.unit != nullptr;
}

bool Release() {
  std::unique_ptr<DeviceInterface> unit;
  {
    HeldUnit& held = Held();
    std::lock_guard lock(held.mutex);
    unit = std::move(held.unit);
  }
  if (unit == nullptr) return false;
  unit->PresetDevice();
  return true;
}

YqStatus Checked(int handle, DeviceInterface*& unit) {
  HeldUnit& held = Held();
  std::lock_guard lock(held.mutex);
  if (held.unit == nullptr) return yqDeviceNotFoundErr;
  if (handle != 0) return yqInvalidDeviceErr;
  unit = held.unit.get();
  return yqNoError;
}

}  // namespace yq::boot
