#pragma once

// Calibration images of one model under any damage, as the flash, a cache
// file or a network transfer may deliver them. An input is a list of patches
// applied to a complete calibration of the simulated unit (flat corrections):
//   offset (u32, little-endian; taken modulo the part of the image held in
//   flash), length (u8), then that many bytes (fewer when the input ends).
// The image then goes the way a unit's image goes at open: kept when it holds
// plausible corrections, else treated as none; then every lookup the plans
// and front-end configurators make must give numbers, so that no sample is
// ever scaled by one that is not, and a sweep and an I/Q stream are planned
// from it with the settings in the input's last kPlanSettingsBytes bytes
// (plan_checks.h).

#include <cstddef>
#include <cstdint>

namespace zr_fuzz {

template <typename Image>
void FuzzCalibrationImage(const std::uint8_t* data, std::size_t size);

}  // namespace zr_fuzz
