#pragma once

// The maker's USB vendor ID, the same for each of its families (zr, yq, wz,
// qra). The value is this project's choice; every library's USB layer must
// use the same one.

#include <cstdint>

namespace sim {

inline constexpr std::uint16_t kVendorId = 0x3A7C;

}  // namespace sim
