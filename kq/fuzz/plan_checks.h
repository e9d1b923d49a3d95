#pragma once

// The plans an analyzer's calibration reaches: from the calibration store of
// a (damaged) unit, one sweep (the engine the settings choose: broadband,
// fast, midrange or slow) and one real-time image are planned with settings
// taken from the fuzz input, each admitted as the exports admit them (through
// the settings' own setters) and refused where the device's set-up refuses
// them. The engines plan in their constructors, which start threads and talk
// to the unit; these are the plan functions they call, in the order they
// call them. Every plan must give a trace within the plan bound, the checks
// the engines assert must hold, and every level correction must be a number.

#include <cstddef>

#include "kq/core/kq_api.h"
#include "platform/fuzz/settings_tail.h"

namespace kq {
class Corrections;
}

namespace kq_fuzz {

// Bytes of the input's tail that CheckPlans reads.
inline constexpr std::size_t kPlanSettingsBytes = 40;

// `corrections` must hold a loaded calibration of a unit of `deviceType`.
void CheckPlans(kq::Corrections& corrections, kqDeviceType deviceType, platform_fuzz::SettingsTail& settings);

}  // namespace kq_fuzz
