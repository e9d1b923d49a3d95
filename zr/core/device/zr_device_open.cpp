// The transport steps of the discovery, open and preset exports: the open
// (Device::OpenUSB, Device::OpenNetworked, zr_device.h) and the rest
// (zr_device_open.h).

#include "zr/core/transport/device_interface_networked.h"
#include "zr/core/transport/device_interface_usb.h"
#include "zr/core/device/zr_device_open.h"
#include "zr/core/calibration/fft_wisdom_file.h"
#include "zr/core/transport/usb_discovery.h"
#include "zr/core/transport/udp_service_packets.h"
#include "zr/core/device/zr_device.h"
#include "zr/core/settings/zr_models.h"

namespace zr {

namespace {

// ZR80 calibration images before version 2 lack tables the library reads.
constexpr uint32_t kMinZR80CalVersion = 2;
// Images newer than this come from a later calibration program.
constexpr uint32_t kNewestKnownCalVersion = 2;

// Initialises the device over a connected transport; on success `device`
// holds it and the open's warning is returned.
ZrStatus Initialize(std::unique_ptr<DeviceInterface> transport, bool warnOnChecksum,
                    std::unique_ptr<Device>& device) {
  const uint8_t* image = transport->CalibrationImage().data();
  const bool newerCalibration =
      zrCalDoesCorrectionsExist(image) && zrCalGetCalVersion(image) > kNewestKnownCalVersion;
  // Whatever the transport, a calibration of values no unit can have is
  // reported: the unit then measures uncorrected.
  const bool calibrationDiscarded = transport->CalibrationDiscarded();
  auto opened = std::make_unique<Device>(transport.release());
  const ZrStatus status = opened->InitializeDevice();
  if (status != zrNoError) return status;
  // Before any engine of the unit plans its FFTs.
  KeepFftWisdomInDataFolder();
  const bool checksumFailed = warnOnChecksum && opened->CheckSumInvalid();
  device = std::move(opened);
  if (newerCalibration) return zrAPIOutOfDate;
  return checksumFailed || calibrationDiscarded ? zrInvalidCalData : zrNoError;
}

}  // namespace

std::vector<ListedUnit> ListUnopenedUnits() {
  std::vector<ListedUnit> units;
  for (const BootState& unit : GetAllDevices()) units.push_back({unit.serialNumber, unit.deviceType});
  return units;
}

ZrStatus Device::OpenUSB(int serialNumber, std::unique_ptr<Device>& device) {
  auto transport = std::make_unique<DeviceInterfaceUSB>(CommandList::kPacketBytes);
  const ZrStatus connected = transport->Connect(serialNumber);
  if (connected != zrNoError) return connected;
  if (zr::IsZR80(transport->GetDeviceType()) &&
      zrCalGetCalVersion(transport->CalibrationImage().data()) < kMinZR80CalVersion) {
    return zrInvalidCalFileVersionErr;
  }
  return Initialize(std::move(transport), true, device);
}

ZrStatus Device::OpenNetworked(const char* hostAddr, const char* deviceAddr, uint16_t port,
                               std::unique_ptr<Device>& device) {
  auto transport = std::make_unique<DeviceInterfaceNetworked>();
  const ZrStatus connected = transport->Connect(hostAddr, deviceAddr, port);
  if (connected != zrNoError) return connected;
  // Calibration read over the network carries no checksum warning.
  return Initialize(std::move(transport), false, device);
}

ZrStatus PresetUnitBySerial(int serialNumber) { return PresetDeviceBySerial(serialNumber); }

bool SendNetworkPresetPacket(const std::string& hostAddr, const std::string& deviceAddr) {
  return SendUDPPresetPacket(hostAddr.c_str(), deviceAddr.c_str());
}

bool BroadcastNetworkConfigPacket(const char* hostAddr, const char* deviceAddr, uint16_t port,
                                  bool nonVolatile) {
  return SendUDPConfigPacketLinuxSock(hostAddr, port, deviceAddr, port, nonVolatile);
}

}  // namespace zr
