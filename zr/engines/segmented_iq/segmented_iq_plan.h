#pragma once

// The segmented capture's plan: one command list that loads the trigger
// machinery (the mask trigger's FFT window and frequency mask, the trigger
// edges, the video level), tunes the front end and loads the IF filter taps,
// and the level correction and frequency shift the engine's read-back
// applies. A pure function of the settings and the device's calibration and
// front end (a ZR90 band it tunes into leaves its power-on words pending
// there); BuildSegmentedIQEngineFromPlan (segmented_iq_engine.h) sends what
// it builds and starts the engine.

#include "zr/core/settings/settings.h"
#include "zr/core/transport/command_list.h"
#include "zr/engines/sweep/sweep_plan_device.h"

namespace zr {

struct SegmentedIQPlan {
  CommandList setupList;
  float levelDb = 0.0f;  // the level correction of complex-float output (dB)
  double shiftHz = 0.0;  // the DDR's 0 Hz minus the centre frequency
};

// Talks to nothing. Throws std::bad_alloc when memory cannot be had.
SegmentedIQPlan PlanSegmentedIQ(const SweepPlanDevice& device, const SegIQSettings& settings);

}  // namespace zr
