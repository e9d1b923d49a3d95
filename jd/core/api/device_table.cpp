/*
 * Hands out device slots in order and finds them again by index. An open takes the slot that
 * openCount names and advances the count only on success; look-ups and closes go through DeviceAt.
 * Opens and closes hold the table's mutex, while DeviceAt itself takes no lock.
 */
#include "jd/core/api/device_table.h"
#include "jd/core/api/device_table_test_hooks.h"

#include <atomic>
#include <mutex>

namespace jd {
namespace {

constexpr unsigned kMaxComPort = 255;

constinit DeviceTable gDevices;

// Null outside tests (device_table_test_hooks.h).
constinit std::atomic<void (*)()> gFaultForTesting{nullptr};

void RunFaultForTesting() {
  if (const auto fault = gFaultForTesting.load(std::memory_order_acquire)) {
    fault();
  }
}

}  // namespace

DeviceTable& Devices() { return gDevices; }

Device* DeviceAt(int device) {
  RunFaultForTesting();
  // The cast folds negative indexes into the same test: -1 becomes 4294967295, which is not below
  // 8.
  if (static_cast<unsigned>(device) >= kDeviceSlots) {
    return nullptr;
  }
  Device& slot = Devices().slots[static_cast<unsigned>(device)];
  return slot.port != nullptr ? &slot : nullptr;
}

JdStatus OpenIntoNextSlot(int comPort, int* device) {
  RunFaultForTesting();
  if (device == nullptr) {
    return jdNullPtrErr;
  }
  if (static_cast<unsigned>(comPort) > kMaxComPort) {
    return jdInvalidPortErr;
  }
  DeviceTable& table = Devices();
  const std::lock_guard lock(table.mutex);
  // Closing does not lower the count, so after eight successful opens a ninth is refused even when
  // slots have been closed.
  if (table.openCount >= kDeviceSlots) {
    return jdInvalidDeviceErr;
  }
  const int index = table.openCount;
  // A failed open leaves the slot as it was, free for the next open.
  if (const JdStatus status = table.slots[static_cast<unsigned>(index)].Open(comPort); status != jdNoError) {
    return status;
  }
  ++table.openCount;
  *device = index;
  return jdNoError;
}

JdStatus CloseSlot(int device) {
  const std::lock_guard lock(Devices().mutex);
  // DeviceAt may throw through the test fault; the lock_guard then still releases the mutex.
  Device* slot = DeviceAt(device);
  if (slot == nullptr) {
    return jdInvalidDeviceErr;
  }
  return slot->Close();
}

void SetDeviceTableFaultForTesting(void (*fault)()) { gFaultForTesting.store(fault, std::memory_order_release); }

}  // namespace jd
