#pragma once

// The plans a YQ70's calibration reaches: one sweep and one I/Q stream,
// planned from the corrections with settings taken from the fuzz input, each
// admitted as the exports admit them (finite values, enumerations in range)
// and stored through the device's own setters. Every step a plan tunes must
// carry a level correction and IF taps that are numbers.

#include <cstddef>

#include "platform/fuzz/settings_tail.h"

namespace yq {
class Corrections;
}

namespace yq_fuzz {

// Bytes of the input's tail that CheckPlans reads.
inline constexpr std::size_t kPlanSettingsBytes = 40;

// `corrections` must have its temperature set.
void CheckPlans(const yq::Corrections& corrections, platform_fuzz::SettingsTail& settings);

}  // namespace yq_fuzz
