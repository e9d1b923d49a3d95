// Discovery, open by serial number, close and preset.

#include <mutex>

#include "kq/core/api/kq_api_frame.h"

using kq::DeviceAt;
using kq::Guarded;
using kq::SettingsAt;
using kq::TableDevice;
using kq::TableMutex;
using kq::kSlots;

int kq::ListUnits(int* serials) {
  int dataIndex[kSlots] = {};
  int commandIndex[kSlots] = {};
  int count = 0;
  TableDevice::Link::GetVantrelDevices(serials, dataIndex, commandIndex, &count);
  return count;
}

namespace {

// Table mutex held.
bool AlreadyOpen(int serial) {
  for (int i = 0; i < kSlots; ++i) {
    const TableDevice& device = DeviceAt(i);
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

// The common checks, then `close` on the device under the table mutex, once
// a fetch waiting on another thread has been ended and has left.
template <typename Close>
kqStatus CloseSlot(int device, Close&& close) {
  return Guarded([&]() -> kqStatus {
    if (kq::OutsideTable(device)) return kqInvalidDeviceErr;
    std::lock_guard lock(TableMutex());
    return kq::WithFetchesEnded(device, close);
  });
}

}  // namespace

kqStatus kqGetSerialNumberList(int* serials, int* count) {
  return Guarded([&]() -> kqStatus {
    if (!kq::AllPresent(serials, count)) return kqNullPtrErr;
    *count = kq::ListUnits(serials);
    return kqNoError;
  });
}

kqStatus kqOpenDeviceBySerialNumber(int* device, int serial) {
  return Guarded([&]() -> kqStatus {
    if (device == nullptr) return kqNullPtrErr;
    std::lock_guard lock(TableMutex());
    // A unit this process has open belongs to its slot: it is not touched.
    if (kq::kOpenFindsTheSerial && AlreadyOpen(serial)) return kqDeviceActiveErr;
    const int slot = LowestClosedSlot();
    if (slot < 0) return kqMaxDevicesReachedErr;
    TableDevice& opened = DeviceAt(slot);
    const kqStatus status = opened.OpenDevice(serial);
    // An open can fail and still leave the unit open in its slot (a firmware
    // the library does not support): the caller gets the number then too,
    // so that it can close it.
    if (!opened.IsOpen()) return status;
    *device = slot;
    kq::Settings& settings = SettingsAt(slot);
    settings.LoadDefaults();
    settings.SetDeviceType(opened.Info().deviceType);
    return status;
  });
}

kqStatus kqCloseDevice(int device) {
  return CloseSlot(device, [](TableDevice& slot) { return slot.CloseDevice(); });
}

kqStatus kqPreset(int device) {
  return CloseSlot(device, [](TableDevice& slot) { return slot.Preset(); });
}
