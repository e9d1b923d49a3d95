#pragma once

// Calibration images of the WZ50 models under any damage, as a unit's flash
// may hold them. An input is a list of patches applied to a complete
// calibration of the simulated unit:
//   offset (u32, little-endian; taken modulo the image size), length (u8),
//   then that many bytes (fewer when the input ends).
// The image then goes the way a unit's image goes at open (whatever the
// parser says of it, the device keeps the corrections it made), and the
// lookups the plans make at any temperature and frequency must neither
// crash nor convert a value the image made meaningless into an integer;
// a sweep is then planned from it with the settings in the input's last
// kPlanSettingsBytes bytes (plan_checks.h).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/wz/usb_identity.h"

namespace wz_fuzz {

// The simulated unit's image of `model` with the input's patches.
std::vector<uint8_t> PatchedImage(sim::wz::Model model, const uint8_t* data, std::size_t size);

// Temperatures and frequencies to look up at: inside, at and beyond the ends
// of the calibrated ranges.
inline constexpr double kTemperatures[] = {-60.0, 0.0, 25.0, 47.5, 120.0};
inline constexpr double kFrequencies[] = {0.0, 9e3, 1e6, 500e6, 3.6e9, 6.3e9, 13.6e9, 20e9};

}  // namespace wz_fuzz
