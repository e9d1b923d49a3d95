// Discovery, open, close and preset.

#include <algorithm>
#include <memory>
#include <vector>

#include "qra/core/api/qra_api_frame.h"
#include "qra/core/transport/device_interface.h"
#include "instrument/base/system_time.h"

using qra::Device;
using qra::DeviceInterface;
using qra::DeviceTable;
using qra::Devices;
using qra::ExportPolicy;
using qra::Guarded;
using qra::GuardedListing;
using qra::USBDeviceInfo;

namespace {

QraStatus ListUnits(int* serials, QraDeviceType* types, int* deviceCount) {
  if (deviceCount == nullptr) return qraNullPtrErr;
  return GuardedListing([&] {
    const std::vector<USBDeviceInfo> units = DeviceInterface::GetAllUSBDevices(true);
    const int n = std::clamp(*deviceCount, 0, static_cast<int>(units.size()));
    for (int k = 0; k < n; ++k) {
      if (serials != nullptr) serials[k] = units[static_cast<size_t>(k)].serial;
      if (types != nullptr) types[k] = units[static_cast<size_t>(k)].type;
    }
    *deviceCount = n;
    return qraNoError;
  });
}

// The unit leaves its slot: the device object is destroyed, which drops the
// USB link and releases the serial number.
void ReleaseHandle(int handle) {
  Devices().Place(handle, nullptr);
}

// Runs close(device) once an output call waiting on the handle (another
// thread) has been ended and has left: close may free what it used.
template <typename Close>
QraStatus WithOutputEnded(int handle, Close close) {
  return Guarded([&] { return instrument::WithFetchesEnded<ExportPolicy>(handle, close); });
}

}  // namespace

extern "C" {

QraStatus qraGetDeviceList(int* serials, int* deviceCount) {
  if (serials == nullptr) return qraNullPtrErr;
  return ListUnits(serials, nullptr, deviceCount);
}

QraStatus qraGetDeviceList2(int* serials, QraDeviceType* types, int* deviceCount) {
  return ListUnits(serials, types, deviceCount);
}

QraStatus qraOpenDeviceBySerial(int* handle, int serialNumber) {
  if (handle == nullptr) return qraNullPtrErr;
  return Guarded([&]() -> int {
    DeviceTable& slots = Devices();
    // The slot is held while the unit opens (seconds), without holding the
    // table: calls on other handles go on meanwhile.
    const int slot = slots.Reserve();
    if (slot < 0) return qraOpenErr;  // all eight taken: nothing is touched
    auto device = std::make_unique<Device>();
    const int status = device->Open(serialNumber);
    if (status < 0) {
      slots.Place(slot, nullptr);
      return status;
    }
    slots.Place(slot, std::move(device));
    *handle = slot;
    return status;
  });
}

QraStatus qraOpenDevice(int* handle) {
  if (handle == nullptr) return qraNullPtrErr;
  int serial = 0;
  const QraStatus listed = Guarded([&]() -> int {
    const std::vector<USBDeviceInfo> units = DeviceInterface::GetAllUSBDevices(true);
    if (units.empty()) return qraOpenErr;
    serial = units.front().serial;
    return qraNoError;
  });
  if (listed != qraNoError) return listed;
  return qraOpenDeviceBySerial(handle, serial);
}

QraStatus qraCloseDevice(int handle) {
  return WithOutputEnded(handle, [&](Device& device) {
    device.StopOutput();
    device.Close(true);
    ReleaseHandle(handle);
    return qraNoError;
  });
}

QraStatus qraPreset(int handle) {
  return WithOutputEnded(handle, [&](Device& device) {
    device.StopOutput();
    device.Close(false);
    device.ResetDevice();
    ReleaseHandle(handle);
    instrument::SystemSleep(3000);
    return qraNoError;
  });
}
}  // extern "C"
