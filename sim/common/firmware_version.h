#pragma once

// The firmware version a simulated unit reports in its aux blocks; each
// family names its default.

#include <cstdint>

namespace sim {

template <std::uint16_t Major, std::uint16_t Minor, std::uint32_t Revision>
struct FirmwareVersionOf {
  std::uint16_t major = Major;
  std::uint16_t minor = Minor;
  std::uint32_t revision = Revision;
};

}  // namespace sim
