#pragma once

// The plans a WZ50's calibration reaches. The plans are the device's own
// methods and build engines and commands for a live transport, so they run
// on a simulated unit of the model, opened once per process: each input's
// image is loaded into that device's corrections as its open loads the
// unit's (with the timebase ratio the image gives), then a sweep is
// initiated through the exports with settings taken from the input's tail,
// admitted as the exports admit them. Its status must be one the exports
// name, and a sweep that starts must report a trace within the plan bound
// whose corrections are numbers. The streams are not planned here: starting
// one sets the simulated unit streaming, and stopping it costs about a
// second an input.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fuzz/settings_tail.h"
#include "sim/wz/usb_identity.h"

namespace wz_fuzz {

// Bytes of the input's tail that CheckPlans reads.
inline constexpr std::size_t kPlanSettingsBytes = 40;

void CheckPlans(sim::wz::Model model, const std::vector<uint8_t>& image, platform_fuzz::SettingsTail& settings);

}  // namespace wz_fuzz
