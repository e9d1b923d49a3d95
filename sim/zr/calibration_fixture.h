#pragma once

// The calibration image a simulated unit carries in flash unless a test gives
// it another: flat corrections from the fixture builder, dated
// kFixtureCalibrationDate, of the current calibration version (an erased
// version word reads as a calibration newer than the library), with the
// unit's serial number in the first word of
// the flash header (where the maintenance functions read it back); a ZR90
// image is signed so that its checksum verifies.

#include <cstdint>
#include <vector>

#include "sim/zr/usb_identity.h"

namespace sim::zr {

// 2024-01-01 00:00:00 UTC.
inline constexpr std::uint32_t kFixtureCalibrationDate = 1704067200;
inline constexpr std::uint32_t kFixtureCalibrationVersion = 2;

std::vector<std::uint8_t> FixtureCalibrationImage(Model model, int serial);

}  // namespace sim::zr
