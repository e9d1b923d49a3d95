#include "jd/core/device/jd_device.h"
#include "jd/core/device/device_table_test_hooks.h"

#include "jd/core/calibration/calibration_plausibility.h"
#include "jd/core/calibration/calibration_record.h"
#include "jd/core/transport/exchange_failure.h"
#include "jd/core/transport/port_names.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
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

// Per thread: a failure of one thread's open is not the answer to another's.
thread_local PortOpenFailure tLastPortOpenFailure;

}  // namespace

Device* OpenSlot(int device) {
  RunFaultForTesting();
  if (static_cast<unsigned>(device) >= kDeviceSlots) {
    return nullptr;
  }
  Device& slot = gDevices.slots[static_cast<unsigned>(device)];
  return slot.port != nullptr ? &slot : nullptr;
}

JdStatus OpenDevice(int comPort, int* device) {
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

  char path[sizeof R"(\\.\COM255)"];
  std::snprintf(path, sizeof path, R"(\\.\COM%d)", comPort);
  const HANDLE port =
      CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    tLastPortOpenFailure = {comPort, error, ComPortDeviceName(comPort)};
    return jdPortOpenErr;
  }

  std::int32_t marker = 0;
  if (const JdStatus status = ReadCalibrationMarker(port, &marker); status != jdNoError) {
    // The slot stays free for the next open; the port must not stay held by
    // a handle nobody can reach, or no later open of it could succeed.
    CloseHandle(port);
    return status;
  }

  const int index = gDevices.openCount;
  Device& slot = gDevices.slots[static_cast<unsigned>(index)];
  slot.port = port;
  slot.calibrated = marker == 1;
  // A record read part-way holds presets (1.0 and 0.0) beyond the failed
  // field, and a damaged one values no unit has: codes computed from either
  // would drive the device under test to arbitrary voltages, and its
  // diagnostics would read NaN.
  if (slot.calibrated && (ReadCalibrationRecord(port, &slot.calibration) != jdNoError ||
                          !IsPlausibleCalibration(slot.calibration))) {
    slot.calibrated = false;
    slot.calibration = JD20CalData{};
  }
  ++gDevices.openCount;
  *device = index;
  return jdNoError;
}

JdStatus CloseDevice(int device) {
  const std::lock_guard lock(gTableMutex);
  Device* slot = OpenSlot(device);
  if (slot == nullptr) {
    return jdInvalidDeviceErr;
  }
  if (CloseHandle(slot->port) == 0) {
    return CommFailure(slot->port, ExchangeFailure::kCloseFailed);
  }
  slot->port = nullptr;
  return jdNoError;
}

const PortOpenFailure& LastPortOpenFailure() { return tLastPortOpenFailure; }

void SetDeviceTableFaultForTesting(void (*fault)()) { gFaultForTesting.store(fault, std::memory_order_release); }

}  // namespace jd
