#pragma once

// How a zr unit shows itself on USB. The product ID names the model; the
// product string also tells which of the unit's two FX3 programs runs: the boot
// program (flash access, FPGA loading) or the run program (measurement). The
// host decides by the exact product string, so a wrong byte there makes the
// unit foreign to it.

#include <cstdint>
#include <string>

#include "sim/common/vendor_id.h"
#include "sim/usb/device_model.h"

namespace sim::zr {

// The maker's vendor ID is the same for every family.
inline constexpr std::uint16_t kVendorId = sim::kVendorId;

enum class Model {
  kZR80A,
  kZR80B,
  kZR90B,
};

enum class Program {
  kBoot,
  kRun,
};

// Bulk endpoints of every zr unit: command packets out, data in.
inline constexpr std::uint8_t kCommandEndpoint = 0x01;
inline constexpr std::uint8_t kDataEndpoint = 0x81;

// The vendor control request OUT (bmRequestType 0x40) that makes a unit leave
// its program and come back with its boot program.
inline constexpr std::uint8_t kPresetRequestType = 0x40;
inline constexpr std::uint8_t kPresetRequest = 0xE0;

std::uint16_t ProductId(Model model);

// "ZR80A Boot" for the boot program, "ZR80A" for the run program, and so on.
std::string ProductString(Model model, Program program);

bool IsZR90(Model model);

// The descriptor of `model` running `program` with the serial number `serial`
// (0 .. 99999999, reported as exactly 8 decimal digits).
usb::DeviceDescription Describe(Model model, Program program, int serial);

}  // namespace sim::zr
