#pragma once

// The plans a unit's calibration reaches: from the corrections and front end
// of a (damaged) image, one sweep and one I/Q stream are planned with
// settings taken from the fuzz input, each admitted as the exports admit
// them (finite values, enumerations in range) and stored through the
// device's own setters. Every plan must give a status and, when it succeeds,
// a trace within the plan bound whose level corrections are numbers.

#include "platform/fuzz/settings_tail.h"

namespace zr {
class Corrections;
class FrontEnd;
}  // namespace zr

namespace zr_fuzz {

// Bytes of the input's tail that CheckPlans reads.
inline constexpr std::size_t kPlanSettingsBytes = 48;

void CheckPlans(const zr::Corrections& corrections, zr::FrontEnd& frontEnd, bool zr90,
                platform_fuzz::SettingsTail& settings);

}  // namespace zr_fuzz
