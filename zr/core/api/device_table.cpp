/*
 * Holds the process's one device table and finds devices by handle; the test install keeps the
 * mutex over both the slot search and the fill.
 */
#include "zr/core/api/device_table.h"

#include "zr/core/api/device_table_test_hooks.h"
#include "zr/core/device/zr_device.h"

namespace zr {

namespace {

constinit DeviceTable g_table;

}  // namespace

DeviceTable& Devices() { return g_table; }

Device* DeviceAt(int handle) { return g_table.At(handle); }

int InstallDeviceForTesting(std::unique_ptr<Device> device) {
  std::lock_guard lock(g_table.Mutex());
  const int slot = g_table.LowestFree();
  if (slot >= 0) g_table.Fill(slot, std::move(device));
  return slot;
}

}  // namespace zr
