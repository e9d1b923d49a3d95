#pragma once

// The YQ70's vendor control requests on endpoint 0 (wValue 0, wIndex 0, 1000
// ms time-out each). The reset into the boot program is the shared
// PresetUSBDevice (instrument/transport/usb_device.h).
//
// Each blocks the calling thread for the requests it sends; none takes a lock.

struct libusb_device_handle;

namespace yq {

// Polls the unit's status (IN 0xC2, 4 bytes) every 100 ms while it reports
// itself busy starting its program (byte 1 = 1). A request that fails counts
// as busy: a unit that does not answer is not ready. True when the unit
// reported ready within 10 s; false after 10 s of busy replies, and at once
// for a null handle.
bool WaitForBoot(libusb_device_handle* handle);

// Sends the fan set point (OUT 0xC3, 2 bytes: int16 little-endian, degrees C
// x 16, truncated toward zero), clamped to 0 .. 60 degrees C first. The
// request's own result is not reported. False for a null handle or a set
// point that is not a number (nothing is sent); else true.
bool SetFanSetPoint(libusb_device_handle* handle, float degreesC);

}  // namespace yq
