#pragma once

// The sweep plan a calibration reaches in the panel. The controller derives
// a sweep's parameters over its live link, so it runs against a simulated
// analyzer on the fake FTDI bus, opened once per process from intact files:
// each input's level model takes the place of the controller's, then the
// controller is set as the panel's buttons can set it, from the input's
// tail, and derives the sweep (sending the unit what it would). The trace
// it plans must fit the traces and have a bin width that is a number.

#include <cstddef>

#include "platform/fuzz/settings_tail.h"

namespace panel {
class CVTCorrections;
}

namespace panel_fuzz {

// Bytes of the input's tail that CheckPlans reads.
inline constexpr std::size_t kPlanSettingsBytes = 16;

void CheckPlans(const panel::CVTCorrections& corrections, platform_fuzz::SettingsTail& settings);

}  // namespace panel_fuzz
