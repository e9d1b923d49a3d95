#pragma once

// The process-wide table of the eight device slots, and opening and closing a
// device in it.
//
// Threading: opens and closes hold one process-wide lock around the table.
// Other calls on one slot must not overlap, as the public header states.

#include "jd/core/jd_api.h"
#include "platform/win32/win32.h"

#include <array>
#include <string>

namespace jd {

inline constexpr int kDeviceSlots = 8;

// The last Vtune request of a device that has made none: below the -1 V minimum.
inline constexpr double kVtuneUnknown = -2.0;

// One JD20 as a slot of the table holds it: its port and what was read from
// it at open.
struct Device {
  HANDLE port = nullptr;  // null: the slot is not open
  // The marker said calibrated and the whole record was read and plausible.
  bool calibrated = false;
  JD20CalData calibration{};  // read at open; all zero when not calibrated
  double lastVtune = kVtuneUnknown;
};

// The slot of device index `device` when it names an open slot (index 0 .. 7
// and the slot's port open); null otherwise.
Device* OpenSlot(int device);

// jdOpenDevice: see the public header. A slot is never reused: the count of
// successful opens only grows, and it names the slot the next open takes.
JdStatus OpenDevice(int comPort, int* device);

// jdCloseDevice: see the public header. A failed close is noted for the text
// of jdCommErr, as a failed exchange is.
JdStatus CloseDevice(int device);

// Why the calling thread's latest OpenDevice that gave jdPortOpenErr could not
// open its port, and which serial device that was.
struct PortOpenFailure {
  int comPort = 0;
  DWORD error = 0;     // the port layer's ERROR_ code; 0 before any such failure
  std::string device;  // as ComPortDeviceName names it; empty when the port has none
};
const PortOpenFailure& LastPortOpenFailure();

}  // namespace jd
