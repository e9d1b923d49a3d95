/*
 * Hands out device slots: an open reserves one and places its device there, and later calls look
 * the device up by index, each step under one mutex.
 */
#include "qra/core/api/device_table.h"

namespace qra {

DeviceTable& Devices() {
  static DeviceTable* const table = new DeviceTable;
  return *table;
}

Device* DeviceTable::Get(int handle) {
  // As unsigned, -1 becomes 4294967295, so one comparison refuses both ends.
  if (static_cast<unsigned>(handle) >= kMaxDevices) return nullptr;
  std::lock_guard lock(mutex_);
  Device* device = slots_[handle].device.get();
  return device != nullptr && device->IsOpen() ? device : nullptr;
}

int DeviceTable::Reserve() {
  std::lock_guard lock(mutex_);
  for (int h = 0; h < kMaxDevices; ++h) {
    // A reserved slot still has a null device, so testing the pointer alone would give two opens
    // the same slot.
    if (slots_[h].device == nullptr && !slots_[h].reserved) {
      slots_[h].reserved = true;
      return h;
    }
  }
  return -1;
}

void DeviceTable::Place(int handle, std::unique_ptr<Device> device) {
  std::unique_ptr<Device> replaced;
  {
    std::lock_guard lock(mutex_);
    replaced = std::move(slots_[handle].device);
    slots_[handle].device = std::move(device);
    slots_[handle].reserved = false;
  }
  // Closed outside the table: closing joins the device's threads.
}

}  // namespace qra
