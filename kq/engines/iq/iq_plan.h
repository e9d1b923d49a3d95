#pragma once

// The plans of the streaming set-ups, alike in both builds (the ARM build
// streams I/Q only): whether the settings can be streamed, where the unit is
// tuned and the trace the stream reports. Pure functions of the settings;
// the device applies what they return, then builds the engine.

#include <optional>

#include "kq/core/settings/settings.h"

namespace kq {

// A stream's set-up: the LO (Hz) the nominal IF above the centre, and one
// packet's worth of trace points at the packet's bin (Hz).
struct StreamSetup {
  double loHz = 0.0;
  int sweepLength = 0;
  double binSize = 0.0;
};
StreamSetup PlanStreamSetup(double centerFreq);

// The I/Q set-up. `maxDecimationLog2`: the deepest decimation the build
// serves (the ARM build has no host decimator; its digitizer decimates by at
// most 16); a decimation beyond it is refused (nothing returned).
std::optional<StreamSetup> PlanIQStream(const Settings& settings, int maxDecimationLog2);

}  // namespace kq
