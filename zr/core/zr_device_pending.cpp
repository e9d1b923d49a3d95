// Placeholders for what the transports, the aux readers and the engines will
// provide. Until a transport exists no unit can be opened, so nothing here is
// reached from a real open: discovery finds nothing and every device method
// answers "Invalid device specified". Each definition goes as its real one
// arrives.

#include "zr/core/zr_device.h"

// ------------------------------------------------------------------ ZrDevice

ZrStatus ZrDevice::ConfigFullBandStepped(const ZrFullBandStep*, int) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::InitFullBandStepped() { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::FinishFullBandStepped(float*) { return zrInvalidDeviceErr; }
