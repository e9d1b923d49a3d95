#pragma once

// The narrow-RBW sweep plan: the whole span from one tuning of the YQ70. The
// unit decimates its stream by h <= 4 and the host by s (d = h x s, chosen by
// the span), the span's centre is shifted to 0 Hz and one long capture is
// turned into a trace by FFTs of up to 33,554,432 points, as many averaged
// as the VBW or the sweep time ask for (engine: narrow_sweep_engine.h).
//
// The plan writes the sweep's result fields (actualRBW, actualVBW,
// sweepSize, actualStartFreq: the frequency of trace point 0, binSize,
// windowBandwidth), the low-frequency corrections for its bin grid, and
// builds the command list one acquisition replays: the front end, the IF
// filter, the stream start, the fetches (the first in the tuning's packet,
// each further one in a packet of its own, at most 255 data packets each,
// a multiple of 4 in all) and the stream stop.
//
// Worked geometry (centre 1 GHz, span 100 kHz, RBW = VBW = 100 Hz, flat-top
// window of 3.7702 bins): d = 256 (h = 4, s = 64), 240,000 S/s, a window of
// 9048 points in an FFT of 16384, 516 data packets, bins of 14.65 Hz, a trace
// of 6830 points from FFT bin 4777.
//
// Pure arithmetic over the settings, the corrections and the front-end words;
// it runs on the configuring thread.

#include <cstdint>

#include "yq/core/settings/settings.h"
#include "yq/core/transport/command_list.h"
#include "yq/core/yq_api.h"
#include "yq/engines/sweep/sweep_plan_device.h"
#include "yq/engines/sweep/sweep_bin_offsets.h"
#include "yq/engines/sweep/sweep_plan.h"

namespace yq {

class Corrections;
class YQ70Config;

// The total decimation of a narrow sweep over `span` Hz: 1 from 23,592,960 Hz
// up, doubling at each halving of that bound down to 184,320 Hz, 256 below.
int GetNarrowSweepDecimation(double span);

struct NarrowSweepPlan {
  int decimation = 1;          // d
  int hardwareDecimation = 1;  // h
  int softwareDecimation = 1;  // s
  double centre = 0.0;         // Hz, the span's centre
  // One step: FFT geometry, averages, the data packets of one acquisition
  // (packetsPerStep) and the first trace bin.
  SweepSetup setup;
  PatchSetup patch;  // the tuning, its IF taps and gain offset
  CommandList commands;
};

// Builds the plan and writes the results into `settings` and the
// low-frequency corrections into `offsets`. yqNoError;
// yqInvalidConfigurationErr when the trace would not fit the decimated
// stream's spectrum (a span wider than the capture's rate) or the capture
// would need more packets than a list can count; yqAllocationErr when the
// buffers of a sweep (a long sweep time makes a long capture) would pass the
// bound every library's plans keep (instrument/base/plan_limits.h). Settings
// and offsets stay untouched on an error. `corrections` must have its
// temperature set.
YqStatus PlanNarrowSweep(SweepSettings& settings, const SweepPlanDevice& device,
                         const Corrections& corrections, YQ70Config& frontEnd, NarrowSweepPlan& plan,
                         SweepBinOffsets& offsets);

}  // namespace yq
