#pragma once

// One JD20 oscillator test device: its port, and what was read from it at
// open. The table of open devices (core/api/device_table.h) holds one in each
// slot.
//
// Threading: calls on one device must not overlap, as the public header
// states; the table's lock covers Open and Close.

#include "jd/core/jd_api.h"
#include "platform/win32/win32.h"

#include <string>

namespace jd {

// The last Vtune request of a device that has made none: below the -1 V minimum.
inline constexpr double kVtuneUnknown = -2.0;

struct Device {
  // Opens COM port comPort and reads the calibration marker, then the record
  // when the marker says calibrated. On failure nothing of the device changes
  // and no port stays open: jdPortOpenErr when the port could not be opened
  // (LastPortOpenFailure says why), the exchange's status when the marker
  // could not be read.
  JdStatus Open(int comPort);

  // Closes the port. A failed close is noted for the text of jdCommErr, as a
  // failed exchange is, and leaves the device open.
  JdStatus Close();

  HANDLE port = nullptr;  // null: the device is not open
  // The marker said calibrated and the whole record was read and plausible.
  bool calibrated = false;
  JD20CalData calibration{};  // read at open; all zero when not calibrated
  double lastVtune = kVtuneUnknown;
};

// Why the calling thread's latest Device::Open that gave jdPortOpenErr could
// not open its port, and which serial device that was.
struct PortOpenFailure {
  int comPort = 0;
  DWORD error = 0;     // the port layer's ERROR_ code; 0 before any such failure
  std::string device;  // as ComPortDeviceName names it; empty when the port has none
};
const PortOpenFailure& LastPortOpenFailure();

}  // namespace jd
