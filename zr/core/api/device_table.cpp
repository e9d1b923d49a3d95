#include "zr/core/api/device_table.h"

#include <array>
#include <atomic>

#include "platform/assert/always_assert.h"
#include "zr/core/api/device_table_test_hooks.h"
#include "zr/core/device/zr_device.h"

namespace {

constexpr const char* kSource = "device_table";

std::mutex g_tableMutex;
// Written under g_tableMutex, read without it by every export: atomic so that
// a lookup racing an open of another slot is well defined.
std::array<std::atomic<ZrDevice*>, kMaxDevices> g_slots{};

}  // namespace

ZrDevice* DeviceAt(int handle) {
  const auto index = static_cast<unsigned>(handle);
  if (index >= static_cast<unsigned>(kMaxDevices)) return nullptr;
  return g_slots[index].load(std::memory_order_acquire);
}

std::mutex& DeviceTableMutex() { return g_tableMutex; }

int LowestFreeSlot() {
  for (int i = 0; i < kMaxDevices; ++i) {
    if (g_slots[static_cast<size_t>(i)].load(std::memory_order_relaxed) == nullptr) return i;
  }
  return -1;
}

void FillSlot(int slot, std::unique_ptr<ZrDevice> device) {
  ALWAYS_ASSERT(kSource, slot >= 0 && slot < kMaxDevices);
  ALWAYS_ASSERT(kSource, g_slots[static_cast<size_t>(slot)].load() == nullptr);
  g_slots[static_cast<size_t>(slot)].store(device.release(), std::memory_order_release);
}

std::unique_ptr<ZrDevice> TakeSlot(int slot) {
  ALWAYS_ASSERT(kSource, slot >= 0 && slot < kMaxDevices);
  return std::unique_ptr<ZrDevice>(g_slots[static_cast<size_t>(slot)].exchange(nullptr));
}

int InstallDeviceForTesting(std::unique_ptr<ZrDevice> device) {
  std::lock_guard lock(g_tableMutex);
  const int slot = LowestFreeSlot();
  if (slot >= 0) FillSlot(slot, std::move(device));
  return slot;
}
