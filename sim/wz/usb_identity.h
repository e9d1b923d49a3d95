#pragma once

// How a WZ50 shows itself on USB: the maker's vendor ID, a product ID per
// model (and per WZ50C board revision), a serial-number string, and three
// bulk endpoints: 0x01 for command packets, 0x81 and 0x82 for the two halves
// of each data pair. The host accepts a serial string only at exactly 8
// characters; the simulator reports whatever string it is given, so that
// tests can show the host units that do not.

#include <cstdint>
#include <string>

#include "sim/common/vendor_id.h"
#include "sim/usb/device_model.h"

namespace sim::wz {

inline constexpr std::uint16_t kVendorId = sim::kVendorId;

enum class Model {
  kWZ50A,
  kWZ50C1,  // WZ50C, board revision 1
  kWZ50C2,  // WZ50C, board revision 2
  kWZ50D,
};

inline constexpr std::uint8_t kCommandEndpoint = 0x01;
inline constexpr std::uint8_t kFirstDataEndpoint = 0x81;
inline constexpr std::uint8_t kSecondDataEndpoint = 0x82;

std::uint16_t ProductId(Model model);

// `serial` as the unit's 8 decimal digits.
std::string SerialText(int serial);

// The descriptor of `model` reporting `serialText`.
usb::DeviceDescription Describe(Model model, const std::string& serialText);

}  // namespace sim::wz
