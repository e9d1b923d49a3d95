#pragma once

// The plan of the narrow-span sweep: a span that fits one I/Q capture is
// tuned once, streamed at a decimated rate (the unit decimates by h <= 8, the
// host by s, d = h x s), shifted to zero frequency and transformed into one
// trace of fine resolution (engine: narrow_sweep_engine.h).
//
// From the device's sweep settings the plan derives the capture geometry,
// writes the result fields (actualRBW, actualVBW, sweepSize, actualStartFreq:
// the frequency of trace point 0, binSize, windowBandwidth) and builds the
// command list that one acquisition replays: the front end, the IF filter,
// the stream start and its fetches (a second pass for spur rejection), padded
// to whole 32 KiB transfers, and the stream stop.
//
// Worked geometry (USB, centre 1 GHz, span 100 kHz, RBW = VBW = 100 Hz,
// Nuttall window of 2.0212 bins): d = 256 (h = 8, s = 32), 195,312.5 S/s,
// window 3946 points in an FFT of 4096, 65 units per pass (68 with the
// padding), bins of 47.68 Hz, a trace of 2100 points from FFT bin 998.

#include <memory>

#include "zr/core/transport/command_list.h"
#include "zr/core/zr_api.h"
#include "zr/engines/sweep/sweep_plan.h"
#include "zr/engines/sweep/sweep_plan_device.h"

namespace zr {

class DeviceInterface;
class NarrowSweepEngine;
class SweepEngineHost;

struct NarrowSweepPlan {
  // 0, or 5 when the preselector filter in use does not cover the trace;
  // -8 when the span is wider than the capture or one acquisition's buffers
  // pass the plan bound (PlanWithinBound); -13 when its units pass the
  // command counters (nothing else is set after a negative status).
  ZrStatus status = zrNoError;
  double captureRate = 0.0;    // S/s before decimation: 200e6 networked, else 50e6
  int decimation = 1;          // d
  int hardwareDecimation = 1;  // h
  int softwareDecimation = 1;  // s
  int loStep = 0;
  SweepSetup setup;  // one step; passes, gains and patches are not set
  PatchSetup patch;  // the tuning, IF taps, level offset and trace correction
  CommandList sweepList;
};

// Builds the plan and writes the results into `settings`. Talks to nothing.
NarrowSweepPlan PlanNarrowSweep(const SweepPlanDevice& device, ZrSweepSettings& settings);

// The plan, the power of any ZR90 bands it tuned into (sent at once), and
// the engine, which replaces `engine`. Returns the plan's status (0 or 5; the
// engine runs either way), -8 for a span wider than the capture, or -13 when
// the engine cannot be built (`engine` empty after either).
ZrStatus BuildNarrowSweepEngineFromPlan(const SweepPlanDevice& device, ZrSweepSettings& settings,
                                        SweepEngineHost& sweepDevice, DeviceInterface& transport,
                                        std::unique_ptr<NarrowSweepEngine>& engine);

}  // namespace zr
