#pragma once

// The front-end part of every plan that streams I/Q at one centre frequency
// (I/Q streaming, each step of the I/Q sweep list, the narrow sweep): the
// tuning nearest the centre, the step's IF correction filter and level
// correction, and the words that program them.

#include "yq/core/transport/command_list.h"
#include "yq/engines/sweep/sweep_plan.h"

namespace yq {

class Corrections;
class YQ70Config;

// Tunes to `centre` (Hz) with attenuator index `atten` and appends the
// front-end words and the IF filter taps to the current packet of `command`
// (which must have room for them). Returns the tuning as a PatchSetup: LO
// step and frequency, the tuned centre, the taps and the gain offset (IF gain
// + RF correction, dB). `corrections` must have its temperature set.
PatchSetup AddIQTuning(double centre, int atten, const Corrections& corrections, YQ70Config& frontEnd,
                       CommandList& command);

}  // namespace yq
