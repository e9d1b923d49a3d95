#pragma once

// The transport steps of the discovery and preset exports and of the network
// configuration: everything those exports do between their argument checks
// and the device table. The open itself is Device::OpenUSB and
// Device::OpenNetworked (zr_device.h).

#include <cstdint>
#include <string>
#include <vector>

#include "zr/core/zr_api.h"

namespace zr {

struct ListedUnit {
  int serialNumber;
  ZrDeviceType type;
};

// Attached units, in their boot or run program, not open in this process; in
// bus order.
std::vector<ListedUnit> ListUnopenedUnits();

// Restarts the unopened unit with this serial number: 0, or -2 when absent.
ZrStatus PresetUnitBySerial(int serialNumber);

// The UDP reset packet to a networked unit; true when sent.
bool SendNetworkPresetPacket(const std::string& hostAddr, const std::string& deviceAddr);

// Broadcasts a new address to a networked unit; true when sent.
bool BroadcastNetworkConfigPacket(const char* hostAddr, const char* deviceAddr, uint16_t port,
                                  bool nonVolatile);

}  // namespace zr
