#pragma once

// The real-time plan (device mode 2): the FFT geometry, the frame's columns,
// the tuning and the start and fetch command packets of a gap-free spectrum
// monitor over the unit's undecimated 61.44 MS/s stream.
//
// From the settings' RBW (clamped to 2 kHz .. 1 MHz) and the window's noise
// bandwidth B (bins) the window length n = B x 61.44e6 / RBW (even) and the
// FFT size N = n rounded up to a power of two, held within 128..65536 (the
// window then 128 or 65536 long). The span's k bins (+2) make the frame's
// columns; above 1021 bins, columns take 2, 4, ... bins (binsPerPoint) until
// at most 1023 remain. The front end is tuned as for I/Q streaming to the
// 960 kHz channel nearest to the centre; trace point 0 sits at the bin of
// the span's low edge, counted in the half-swapped spectrum.
//
// PlanRealTime is pure arithmetic over the settings, the corrections and
// the front-end words; it runs on the configuring thread and writes the
// derived fields (actual RBW, sweep size, start frequency, bin size, frame
// width and height, window bandwidth, probability-of-intercept time) into
// the settings record.

#include "yq/core/settings/settings.h"
#include "yq/core/transport/command_list.h"
#include "yq/engines/sweep/sweep_plan_device.h"
#include "yq/engines/sweep/sweep_plan.h"
#include "instrument/engines/realtime/realtime_setup.h"

namespace yq {

class Corrections;
class YQ70Config;

struct RealTimePlan {
  instrument::RealTimeSetup setup;   // fftSize, zeroPad, startBin, binsPerColumn (binsPerPoint), startColumn (startPoint)
  PatchSetup patch;      // gain offset, tuned frequency and taps; the engine reads the gain offset
  int windowLength = 0;
  CommandList start;       // one packet: front-end words, IF taps, start of the stream
  CommandList fetch;       // one packet: 127 data packets and one aux packet (1 MiB)
};

inline constexpr double kRealTimeMinRBW = 2000.0;  // Hz
inline constexpr double kRealTimeMaxRBW = 1e6;
inline constexpr int kRealTimeFrameHeight = 256;

// `corrections` must have its temperature set.
void PlanRealTime(RealTimeSettings& settings, const SweepPlanDevice& device, const Corrections& corrections,
                  YQ70Config& frontEnd, RealTimePlan& plan);

}  // namespace yq
