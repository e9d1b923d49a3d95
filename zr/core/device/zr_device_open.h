#pragma once

// The transport steps of the discovery, open and preset exports: everything
// those exports do between their argument checks and the device table.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zr/core/zr_api.h"

namespace zr {

class Device;

struct ListedUnit {
  int serialNumber;
  ZrDeviceType type;
};

// Attached units, in their boot or run program, not open in this process; in
// bus order.
std::vector<ListedUnit> ListUnopenedUnits();

// Connects to the unit (booting it into its run program and reading its
// calibration as needed), creates and initialises its Device. On a status
// >= 0 `device` holds it and the status is the warning the open reports
// (8 calibration newer than the library, 9 checksum failed); on a negative
// status nothing is left open.
ZrStatus OpenUSBDevice(int serialNumber, std::unique_ptr<Device>& device);
ZrStatus OpenNetworkedDevice(const char* hostAddr, const char* deviceAddr, uint16_t port,
                             std::unique_ptr<Device>& device);

// Restarts the unopened unit with this serial number: 0, or -2 when absent.
ZrStatus PresetUnitBySerial(int serialNumber);

// The UDP reset packet to a networked unit; true when sent.
bool SendNetworkPresetPacket(const std::string& hostAddr, const std::string& deviceAddr);

// Broadcasts a new address to a networked unit; true when sent.
bool BroadcastNetworkConfigPacket(const char* hostAddr, const char* deviceAddr, uint16_t port,
                                  bool nonVolatile);

}  // namespace zr
