// Placeholders for what the transports, the aux readers and the engines will
// provide. Until a transport exists no unit can be opened, so nothing here is
// reached from a real open: discovery finds nothing and every device method
// answers "Invalid device specified". Each definition goes as its real one
// arrives.

#include "zr/core/device_open.h"
#include "zr/core/zr_device.h"

// ------------------------------------------------------------ device_open.h

std::vector<ZrListedUnit> ListUnopenedUnits() { return {}; }
ZrStatus OpenUSBDevice(int, std::unique_ptr<ZrDevice>&) { return zrDeviceNotFoundErr; }
ZrStatus OpenNetworkedDevice(const char*, const char*, uint16_t, std::unique_ptr<ZrDevice>&) { return zrDeviceNotFoundErr; }
ZrStatus PresetUnitBySerial(int) { return zrDeviceNotFoundErr; }
bool SendNetworkPresetPacket(const std::string&, const std::string&) { return false; }
bool BroadcastNetworkConfigPacket(const char*, const char*, uint16_t, bool) { return false; }

// ---------------------------------------- network maintenance (zrConfigNet)

ZrStatus zrConfigNetGetDeviceList(int* serials, int* count) { if (serials == nullptr || count == nullptr) return zrNullPtrErr; *count = 0; return zrNoError; }
ZrStatus zrConfigNetOpenDevice(int* handle, int) { return handle == nullptr ? zrNullPtrErr : zrDeviceNotFoundErr; }
ZrStatus zrConfigNetCloseDevice(int) { return zrInvalidDeviceErr; }
ZrStatus zrConfigNetGetMAC(int, char*) { return zrInvalidDeviceErr; }
ZrStatus zrConfigNetSetIP(int, const char*, bool) { return zrInvalidDeviceErr; }
ZrStatus zrConfigNetGetIP(int, char*) { return zrInvalidDeviceErr; }
ZrStatus zrConfigNetSetPort(int, int, bool) { return zrInvalidDeviceErr; }
ZrStatus zrConfigNetGetPort(int, int*) { return zrInvalidDeviceErr; }

// ------------------------------------------------------------------ ZrDevice

ZrDevice::ZrDevice(DeviceInterface* transport) : ZrDeviceState(ZrDeviceInfo{}), transport_(transport) {}
ZrDevice::~ZrDevice() = default;

ZrStatus ZrDevice::InitializeDevice() { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::CloseDevice() { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::Abort() { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::Preset() { return zrInvalidDeviceErr; }
std::string ZrDevice::GetNetworkedHostIP() const { return {}; }
std::string ZrDevice::GetNetworkedDeviceIP() const { return {}; }
bool ZrDevice::CheckSumInvalid() const { return false; }
ZrStatus ZrDevice::NetworkedSpeedTest(double, double&) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SetPowerState(ZrPowerState) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetPowerState(ZrPowerState*) const { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::HasIFOutput(bool&) const { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetDeviceDiagnostics(ZrDeviceDiagnostics*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetSFPDiagnostics(ZrSFPDiagnostics*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetCalInfo(uint64_t*) const { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SetFanThreshold(int) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetFanThreshold(int*) const { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SetIFOutput(double, bool) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SetPreselector(ZrBool) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetPreselector(ZrBool*) const { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::ConfigGPIOImm(ZrGPIOState, ZrGPIOState) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetGPIOState(ZrGPIOState*, ZrGPIOState*) const { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::WriteGPIOImm(uint8_t) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::ReadGPIO(uint8_t*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::WriteSPIImm(uint32_t, int) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::DisableGPIOSweep() { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SetGPIOSweep(const ZrGPIOStep*, int) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::DisableGPIOSwitching() { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SetGPIOSwitching(const uint8_t*, const uint32_t*, int) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::EnableReferenceOut(ZrBool) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetReferenceOutState(ZrBool*) const { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SetReference(ZrReference) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetReference(ZrReference*) const { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SetGPSTimebaseUpdate(ZrBool) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetGPSTimebaseUpdate(ZrBool*) const { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetGPSHoldOverInfo(ZrBool*, uint64_t*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetGPSState(ZrGPSState*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetGPSInfo(ZrBool, ZrBool*, ZrGpsInfo*, char*, int*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::WriteToGPS(const uint8_t*, int) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::Configure(ZrMode) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetCurrentMode(ZrMode*) const { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetSweepSettings(ZrSweepSettings&) const { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetRealTimeSettings(ZrRealTimeSettings&) const { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetIQParameters(double&, double&, double&) const { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetIQCorrection(float&) const { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::StartSweep(int) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::FinishSweep(int, float*, float*, int64_t*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::QueueGPIO(int, uint8_t) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetRealTimeFrame(ZrRealTimeFrame*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetIQ(ZrIQPacket*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::GetAudio(float*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::IQSweepListGetCorrections(float*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::IQSweepListGetSweep(void*, int64_t*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::IQSweepListBeginSweep(int, void*, int64_t*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::IQSweepListFinishSweep(int) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SegIQGetMaxCaptures(int*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SegIQStartCapture(int) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SegIQWaitForCapture(int) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SegIQWaitForCaptureAsync(int, ZrBool&) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SegIQFinishCapture(int) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SegIQGetTimeoutStatus(int, int, ZrBool*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SegIQGetSegmentTime(int, int, int64_t*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::SegIQReadSamples(int, int, void*, int, int) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::ConfigFullBandStepped(const ZrFullBandStep*, int) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::InitFullBandStepped() { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::FinishFullBandStepped(float*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::CustomBeginDataXfer(int, uint8_t*) { return zrInvalidDeviceErr; }
ZrStatus ZrDevice::CustomFinishDataXfer() { return zrInvalidDeviceErr; }
