#pragma once

// The plan of the normal sweep: from the device's sweep settings, the FFT
// geometry, the video averaging, the capture steps on the LO grid with their
// corrections, and the one command list that captures every step of a sweep
// (which the engine replays for each sweep). It writes the derived result
// fields of the settings record.
//
// Every step is captured as 16-bit I/Q at 50 MS/s in whole 8 KiB units; FFT
// blocks of N points advance by N/4 samples; the sweep's data and aux units
// always add up to whole 32 KiB transfers, the last being at least one aux
// block.

#include <memory>

#include "zr/core/transport/command_list.h"
#include "zr/core/zr_api.h"
#include "zr/engines/sweep/sweep_plan.h"
#include "zr/engines/sweep/sweep_plan_device.h"

namespace zr {

class DeviceInterface;
class SweepEngine;
class SweepEngineHost;

struct NormalSweepPlan {
  SweepSetup setup;
  CommandList sweepList;
  // The engine's sample ring: whole steps of the length the RBW and VBW ask
  // for (SweepSampleRing::SizeFor), whatever the sweep time adds to them.
  int64_t ringSamples = 0;
};

// The narrowest RBW a sweep with `window` can have: that whose window fills
// the longest transform a sweep makes (2^23 points), or 12.5 Hz where that
// is narrower. Each work thread holds about a dozen floats for every point of
// the transform: at 2^24 points the buffers of a sweep at the lowest LO step
// (with its flatness correction) or with the preselector's sub-bands pass
// the plan bound, even over a span of 0. The configure call raises a
// narrower RBW to it.
double NarrowestSweepRBW(ZrWindowType window);

// Builds the plan into `plan` and writes the results into `settings`
// (actualRBW, actualVBW, sweepSize, actualStartFreq: the frequency of trace
// point 0, binSize, windowBandwidth) and the GPIO states it schedules into
// *device.gpioWord. settings.rbw must lie in NarrowestSweepRBW .. 12.5 MHz
// (the configure call limits it). Talks to nothing. Returns 0; -13 when the sweep
// would need more 8 KiB units than the command counters hold, or memory that
// cannot be had; -8 when its trace points or one sweep's buffers pass the
// plan bound (PlanWithinBound), as a narrow RBW over a wide span does.
ZrStatus PlanNormalSweep(SweepPlanDevice& device, ZrSweepSettings& settings, NormalSweepPlan& plan);

// The whole configuration of a normal sweep: the plan, the power of any ZR90
// bands it tuned into (sent at once), and the engine that replays it, which
// replaces `engine`. Returns 0, or -13 or -8 (as the plan) with `engine` empty.
ZrStatus BuildSweepEngineFromPlan(SweepPlanDevice& device, ZrSweepSettings& settings, SweepEngineHost& sweepDevice,
                                  DeviceInterface& transport, std::unique_ptr<SweepEngine>& engine);

}  // namespace zr
