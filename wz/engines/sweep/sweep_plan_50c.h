#pragma once

// The WZ50C/50D sweep plans: FFT size and LO stepping over the model's band
// table, and the band-zero-only sweep.

#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/core/wz_api.h"

namespace wz {

// The sweep plan of `settings` on a WZ50C/50D whose reference runs at
// `oscRatio` of its nominal frequency: the FFT geometry, LO steps, blocks
// per step and trace length go into `info` (whose IF offset override it
// reads). wzInvalidBandwidthErr for an RBW above the span,
// wzAllocationLimitErr for a sweep whose buffers would exceed the plans'
// bound.
wzStatus PlanSweep50C(const Settings& settings, double oscRatio, SweepInfo& info);

// The band-zero-only sweep: one step of the direct band, long enough for
// the settings' FFT.
void PlanBandZeroOnlySweep50C(const Settings& settings, double oscRatio, SweepInfo& info);

}  // namespace wz
