#pragma once

// The process-wide table of the eight device slots, and opening and closing a
// device in it.
//
// Threading: opens and closes hold one process-wide lock around the table.
// Other calls on one slot must not overlap, as the public header states.

#include "jd/core/device/jd_device.h"
#include "jd/core/jd_api.h"

#include <array>
#include <mutex>

namespace jd {

inline constexpr int kDeviceSlots = 8;

struct DeviceTable {
  std::array<Device, kDeviceSlots> slots{};
  int openCount = 0;  // successful opens since load; the slot the next open takes
  // Opens and closes of different devices may come from different threads:
  // they share the open count and the slots.
  std::mutex mutex;
};

// The table itself. Constant-initialised: ready before any client code runs,
// whatever the order of static initialisation.
DeviceTable& Devices();

// The device of index `device` when it names an open slot (index 0 .. 7 and
// the slot's port open); null otherwise.
Device* DeviceAt(int device);

// jdOpenDevice (see the public header): Device::Open into the next slot. A
// slot is never reused: the count of successful opens only grows, and it
// names the slot the next open takes.
JdStatus OpenIntoNextSlot(int comPort, int* device);

// jdCloseDevice (see the public header): Device::Close of the slot's device.
JdStatus CloseSlot(int device);

}  // namespace jd
