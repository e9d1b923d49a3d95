// Discovery, open, close, preset and the calibration-cache folder.

#include <mutex>

#include "kq/core/api/device_table.h"
#include "kq/core/support/cal_folder.h"

using kqapi::DeviceAt;
using kqapi::Guarded;
using kqapi::kSlots;
using kqapi::SettingsAt;
using kqapi::TableMutex;

namespace {

// Attached analyzers that no process has open.
int ListUnits(int* serials) {
  int dataIndex[kSlots] = {};
  int commandIndex[kSlots] = {};
  int count = 0;
  kq::USBInterface::GetVantrelDevices(serials, dataIndex, commandIndex, &count);
  return count;
}

// Table mutex held.
bool AlreadyOpen(int serial) {
  for (int i = 0; i < kSlots; ++i) {
    const kq::Device& device = DeviceAt(i);
    if (device.IsOpen() && device.Info().serialNumber == serial) return true;
  }
  return false;
}

// Table mutex held.
int LowestClosedSlot() {
  for (int i = 0; i < kSlots; ++i) {
    if (!DeviceAt(i).IsOpen()) return i;
  }
  return -1;
}

// The common checks, then `close` on the device under the table mutex.
template <typename Close>
kqStatus CloseSlot(int device, Close&& close) {
  return Guarded([&]() -> kqStatus {
    if (kqapi::OutsideTable(device)) return kqInvalidDeviceErr;
    std::lock_guard lock(TableMutex());
    kq::Device& slot = DeviceAt(device);
    if (!slot.IsOpen()) return kqDeviceNotOpenErr;
    return close(slot);
  });
}

}  // namespace

kqStatus kqGetSerialNumberList(int* serials, int* count) {
  return Guarded([&]() -> kqStatus {
    if (!kqapi::AllPresent(serials, count)) return kqNullPtrErr;
    *count = ListUnits(serials);
    return kqNoError;
  });
}

kqStatus kqOpenDeviceBySerialNumber(int* device, int serial) {
  return Guarded([&]() -> kqStatus {
    if (device == nullptr) return kqNullPtrErr;
    std::lock_guard lock(TableMutex());
    // A unit this process has open belongs to its slot: it is not touched.
    if (AlreadyOpen(serial)) return kqDeviceActiveErr;
    const int slot = LowestClosedSlot();
    if (slot < 0) return kqMaxDevicesReachedErr;
    kq::Device& opened = DeviceAt(slot);
    const kqStatus status = opened.OpenDevice(serial);
    if (status != kqNoError) return status;
    *device = slot;
    kq::Settings& settings = SettingsAt(slot);
    settings.LoadDefaults();
    settings.SetDeviceType(opened.Info().deviceType);
    return kqNoError;
  });
}

kqStatus kqOpenDevice(int* device) {
  return Guarded([&]() -> kqStatus {
    int serials[kSlots] = {};
    if (ListUnits(serials) == 0) return kqDeviceNotFoundErr;
    return kqOpenDeviceBySerialNumber(device, serials[0]);
  });
}

kqStatus kqCloseDevice(int device) {
  return CloseSlot(device, [](kq::Device& slot) { return slot.CloseDevice(); });
}

kqStatus kqPreset(int device) {
  return CloseSlot(device, [](kq::Device& slot) { return slot.Preset(); });
}

kqStatus kqSetCalFilePath(const char* path) {
  return Guarded([&]() -> kqStatus {
    kq::setCalFilePath(path != nullptr ? path : "");
    return kqNoError;
  });
}
