#pragma once

// The fast sweep's plan: the step geometry of the unit's own FFT, the window
// it loads, and the command lists that run one sweep. A pure function of the
// settings and the device's calibration and front end; the engine
// (fast_sweep_engine.h) runs what it builds.

#include "zr/core/transport/command_list.h"
#include "zr/core/zr_api.h"
#include "zr/engines/sweep/sweep_plan.h"
#include "zr/engines/sweep/sweep_plan_device.h"

namespace zr {

struct FastSweepPlan {
  SweepSetup setup;
  CommandList startList;  // loads the window and flushes the unit's FFT
  CommandList sweepList;  // one sweep; words 7 and 8 of its first packet are the GPIO place
};

// Builds the plan and writes the results into `settings` (actualRBW and
// actualVBW: the resolution bandwidth; sweepSize; actualStartFreq: the
// frequency of trace point 0; binSize; windowBandwidth) and the GPIO states it
// schedules into *device.gpioWord. Talks to nothing. 0, or -13 when memory
// cannot be had.
ZrStatus PlanFastSweep(SweepPlanDevice& device, ZrSweepSettings& settings, FastSweepPlan& plan);

}  // namespace zr
