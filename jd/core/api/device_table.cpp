#include "jd/core/api/device_table.h"
#include "jd/core/api/device_table_test_hooks.h"

#include <array>
#include <atomic>
#include <mutex>

namespace jd {
namespace {

constexpr unsigned kMaxComPort = 255;

struct DeviceTable {
  std::array<Device, kDeviceSlots> slots{};
  int openCount = 0;  // successful opens since load; the slot the next open takes
};

// Constant-initialised: ready before any client code runs, whatever the order
// of static initialisation.
constinit DeviceTable gDevices;

// Null outside tests (device_table_test_hooks.h).
constinit std::atomic<void (*)()> gFaultForTesting{nullptr};

void RunFaultForTesting() {
  if (const auto fault = gFaultForTesting.load(std::memory_order_acquire)) {
    fault();
  }
}

// Opens and closes of different devices may come from different threads: they
// share the open count and the slots.
constinit std::mutex gTableMutex;

}  // namespace

Device* DeviceAt(int device) {
  RunFaultForTesting();
  if (static_cast<unsigned>(device) >= kDeviceSlots) {
    return nullptr;
  }
  Device& slot = gDevices.slots[static_cast<unsigned>(device)];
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
  const std::lock_guard lock(gTableMutex);
  if (gDevices.openCount >= kDeviceSlots) {
    return jdInvalidDeviceErr;
  }
  const int index = gDevices.openCount;
  // A failed open leaves the slot as it was, free for the next open.
  if (const JdStatus status = gDevices.slots[static_cast<unsigned>(index)].Open(comPort);
      status != jdNoError) {
    return status;
  }
  ++gDevices.openCount;
  *device = index;
  return jdNoError;
}

JdStatus CloseSlot(int device) {
  const std::lock_guard lock(gTableMutex);
  Device* slot = DeviceAt(device);
  if (slot == nullptr) {
    return jdInvalidDeviceErr;
  }
  return slot->Close();
}

void SetDeviceTableFaultForTesting(void (*fault)()) { gFaultForTesting.store(fault, std::memory_order_release); }

}  // namespace jd
