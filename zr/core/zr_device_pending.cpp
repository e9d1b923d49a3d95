// Placeholders for what the transports, the aux readers and the engines will
// provide. Until a transport exists no unit can be opened, so nothing here is
// reached from a real open: discovery finds nothing and every device method
// answers "Invalid device specified". Each definition goes as its real one
// arrives.

#include "zr/core/device_open.h"
#include "zr/core/zr_device.h"

// ------------------------------------------------------------ device_open.h

ZrStatus OpenNetworkedDevice(const char*, const char*, uint16_t, std::unique_ptr<ZrDevice>&) { return zrDeviceNotFoundErr; }
bool SendNetworkPresetPacket(const std::string&, const std::string&) { return false; }
bool BroadcastNetworkConfigPacket(const char*, const char*, uint16_t, bool) { return false; }

// ------------------------------------------------------------------ ZrDevice

ZrStatus ZrDevice::ConfigFullBandStepped(const ZrFullBandStep*, int) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::InitFullBandStepped() { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::FinishFullBandStepped(float*) { return zrInvalidDeviceErr; }
