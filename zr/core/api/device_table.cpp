#include "zr/core/api/device_table.h"

#include "zr/core/api/device_table_test_hooks.h"
#include "zr/core/device/zr_device.h"

namespace zr {

namespace {

constinit DeviceTable g_table;

}  // namespace

DeviceTable& Devices() { return g_table; }

ZrDevice* DeviceAt(int handle) { return g_table.At(handle); }

std::mutex& DeviceTableMutex() { return g_table.Mutex(); }

int LowestFreeSlot() { return g_table.LowestFree(); }

void FillSlot(int slot, std::unique_ptr<ZrDevice> device) { g_table.Fill(slot, std::move(device)); }

std::unique_ptr<ZrDevice> TakeSlot(int slot) { return g_table.Take(slot); }

int InstallDeviceForTesting(std::unique_ptr<ZrDevice> device) {
  std::lock_guard lock(g_table.Mutex());
  const int slot = g_table.LowestFree();
  if (slot >= 0) g_table.Fill(slot, std::move(device));
  return slot;
}

}  // namespace zr
