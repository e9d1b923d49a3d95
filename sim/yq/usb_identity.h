#pragma once

// How a YQ70 shows itself on USB: the maker's vendor ID, product ID 12 in
// either program, and a product string that tells which of its two FX3
// programs runs: "YQ70 Boot" for the boot program (flash access), "YQ70" for
// the run program (measurement). The serial number string holds exactly 8
// decimal digits.
//
// The vendor requests on endpoint 0 are the unit's own; every other control
// request stalls.

#include <cstdint>
#include <string>

#include "sim/common/vendor_id.h"
#include "sim/usb/device_model.h"

namespace sim::yq {

// The maker's vendor ID is the same for every family.
inline constexpr std::uint16_t kVendorId = sim::kVendorId;
inline constexpr std::uint16_t kProductId = 12;

enum class Program {
  kBoot,
  kRun,
  // No program of the YQ70 runs: the USB chip waits in its own boot loader
  // (sim/yq/chip_loader.h) with the chip's identity.
  kChipLoader,
};

// Bulk endpoints: command packets out, data in.
inline constexpr std::uint8_t kCommandEndpoint = 0x01;
inline constexpr std::uint8_t kDataEndpoint = 0x81;

// Vendor requests, wValue 0 and wIndex 0.
inline constexpr std::uint8_t kVendorOut = 0x40;
inline constexpr std::uint8_t kVendorIn = 0xC0;
// OUT, no data: leave the running program and come back with the boot program.
inline constexpr std::uint8_t kPresetRequest = 0xE0;
// IN, 4 bytes: byte 1 is 1 while the unit is still starting its program.
inline constexpr std::uint8_t kStatusRequest = 0xC2;
inline constexpr std::uint16_t kStatusBytes = 4;
// OUT, 2 bytes: the fan set point, int16 little-endian, degrees C x 16.
inline constexpr std::uint8_t kFanRequest = 0xC3;
inline constexpr std::uint16_t kFanBytes = 2;

std::string ProductString(Program program);

// The descriptor of a YQ70 running `program` with the serial number `serial`
// (0 .. 99999999, reported as exactly 8 decimal digits); in the chip loader,
// the chip's identity without strings.
usb::DeviceDescription Describe(Program program, int serial);

}  // namespace sim::yq
