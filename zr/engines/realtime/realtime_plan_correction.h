#pragma once

// The per-point correction of a trace captured at one LO step: the software
// real-time plan and the narrow-span sweep plan tune once and correct every
// trace point alike.
//
// - Preselector in use (the device's switch on and the centre at most
//   645 MHz, the top of the preselected band): the filter that serves the
//   centre, and its response over the trace.
// - Otherwise on LO step 0: the low-frequency flatness over the trace.
// - Otherwise nothing.
// Values are dB, or linear amplitude factors for a linear (mV) scale.

#include "dsp/vector.h"
#include "zr/core/model/frequency_range.h"
#include "zr/engines/sweep/sweep_plan_device.h"

namespace zr {

struct TraceCorrection {
  bool preselector = false;  // the LO/RF set-up's preselector flag
  int32_t filter = -1;       // preselector filter 0..10, -1 without one
  // Band edges of that filter (Hz); both 0 without one.
  double filterLowHz = 0.0;
  double filterHighHz = 0.0;
  bool useCorrection = false;
  DSP::Vector<float> correction;  // one value per trace point
};


TraceCorrection PlanTraceCorrection(const SweepPlanDevice& device, double centerHz, int loStep,
                                    double startHz, double binHz, int points, bool linear);

}  // namespace zr
