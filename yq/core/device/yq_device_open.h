#pragma once

// The discovery of the listing and open exports: the units an open may
// take. The open itself is Device::OpenUSB.

#include <vector>

namespace yq {

// Serial numbers of the attached YQ70s not open in this process, in bus order.
std::vector<int> ListUnopenedUnits();

}  // namespace yq
