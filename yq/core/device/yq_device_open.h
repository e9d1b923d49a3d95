#pragma once

// The transport steps of the discovery and open exports: everything those
// exports do between their argument checks and the device table.

#include <memory>
#include <vector>

#include "yq/core/yq_api.h"

namespace yq {

class Device;

// Serial numbers of the attached YQ70s not open in this process, in bus order.
std::vector<int> ListUnopenedUnits();

// Connects to the unit and creates and initialises its Device. On a status
// >= 0 `device` holds it and the status is the warning the open reports; on a
// negative status nothing is left open.
YqStatus OpenUSBDevice(int serial, std::unique_ptr<Device>& device);

}  // namespace yq
