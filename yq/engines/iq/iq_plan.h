#pragma once

// The I/Q streaming plan: where the front end is tuned for a centre
// frequency, how the decimation is split between the unit and the host, the
// start and fetch command packets and the stream's published rate and
// bandwidth.
//
// The unit decimates by 1, 2 or 4; the host by the rest in at most two
// low-pass stages (the first up to 16, the second the remainder). Each
// transfer carries 64 / hw - 1 data packets and one aux packet, so that it is
// 512 KiB at hw 1 and a transfer's span of time grows with hw.
//
// PlanIQ is pure arithmetic over the settings, the corrections and the
// front-end words; it runs on the configuring thread.

#include "yq/core/settings/settings.h"
#include "yq/core/transport/command_list.h"
#include "yq/engines/sweep/sweep_plan_device.h"
#include "yq/engines/sweep/sweep_plan.h"

namespace yq {

class Corrections;
class YQ70Config;

// The split of decimation d (a power of two): hw = d and sw = 1 up to 4,
// otherwise hw = 4 and sw = d / 4.
void CalculateDecimation(int d, int& hw, int& sw);

// The host's stages for a software decimation sw: stage 1 = sw up to 16,
// else 16 with stage 2 = sw / 16 (1: no such stage).
struct IQSoftwareStages {
  int stage1 = 1;
  int stage2 = 1;
};
IQSoftwareStages SplitSoftwareDecimation(int sw);

// Filter taps of a stage by its factor: 2 -> 257, 4 -> 513, 8 -> 1025,
// 16 and more -> 2049.
int StageTaps(int factor);

struct IQPlan {
  PatchSetup patch;  // gain offset and tuned frequency are what the engine reads
  int hwDecimation = 1;
  int swDecimation = 1;
  CommandList start;   // one packet: tuning, IF filter, start of the stream
  CommandList fetch;   // one packet: one transfer's data packets and aux packet
};

// Builds the plan for `settings` (whose setters clamped them) and writes the
// output sample rate and bandwidth into them. `corrections` must have its
// temperature set.
void PlanIQ(IQSettings& settings, const SweepPlanDevice& device, const Corrections& corrections,
            YQ70Config& frontEnd, IQPlan& plan);

}  // namespace yq
