#pragma once

// The WZ50A's sweep plan: FFT size, LO stepping over its bands (a narrow
// sweep's host decimation and LO position come from its own plan,
// narrow_sweep/narrow_sweep_plan.h) and the look-aside steps that patch its
// own spurs, which the streaming plans also keep out of their IF.

#include <array>
#include <cstdint>

#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/core/wz_api.h"

namespace wz {

// The unit's own spurs: a step whose IF would hold one is patched from a
// look-aside step tuned so that the spur falls outside the part used.
struct ResidualStep {
  int32_t hardwareBand;
  double stepCentre;
  double spur;
  double width;
  double lo;
  double secondLO;
};

extern const std::array<ResidualStep, 6> kResiduals50A;

// Half the IF span a sweep step uses; a look-aside step's patch is read
// this far off its centre.
inline constexpr double kSweepIFHalfSpan50A = 10e6;

// Whether a WZ50A tuned to `centre` has one of its own spurs within `within`
// Hz of it (the streaming plans then move the IF away from it).
bool NearResidualSpur50A(double centre, double within);

// The sweep plan of `settings` on a WZ50A whose reference runs at
// `oscRatio` of its nominal frequency: the FFT geometry, LO steps, blocks
// per step and trace length go into `info` (whose IF centre fraction, from
// the IF self-calibration, it reads), the look-aside steps the span crosses
// into `residuals`. wzInvalidBandwidthErr for an RBW above the span,
// wzAllocationLimitErr for a sweep whose buffers would exceed the plans'
// bound.
wzStatus PlanSweep50A(const Settings& settings, double oscRatio, SweepInfo& info, ResidualInfo& residuals);

}  // namespace wz
