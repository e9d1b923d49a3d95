#pragma once

// The process-wide table of the eight device slots, and opening and closing a
// device in it.
//
// Threading: opens and closes hold one process-wide lock around the table.
// Other calls on one slot must not overlap, as the public header states.

#include "jd/core/jd_api.h"
#include "platform/win32/win32.h"

#include <array>

namespace jd {

inline constexpr int kDeviceSlots = 8;

// The last Vtune request of a slot that has made none: below the -1 V minimum.
inline constexpr double kVtuneUnknown = -2.0;

struct DeviceSlot {
  HANDLE port = nullptr;  // null: the slot is not open
  // The marker said calibrated and the whole record was read and plausible.
  bool calibrated = false;
  JD20CalData calibration{};  // read at open; all zero when not calibrated
  double lastVtune = kVtuneUnknown;
};

// The slot of device index `device` when it names an open slot (index 0 .. 7
// and the slot's port open); null otherwise.
DeviceSlot* OpenSlot(int device);

// jdOpenDevice: see the public header. A slot is never reused: the count of
// successful opens only grows, and it names the slot the next open takes.
JdStatus OpenDevice(int comPort, int* device);

// jdCloseDevice: see the public header.
JdStatus CloseDevice(int device);

// Why the calling thread's latest OpenDevice that gave jdPortOpenErr could not
// open its port: the port layer's ERROR_ code, 0 before any such failure.
DWORD LastPortOpenError();

}  // namespace jd
