#pragma once

// The I/Q sweep-list plan: one command list that, for every step, tunes the
// unit to the step's frequency, starts its full-rate stream, fetches the
// step's data packets and one aux packet and stops the stream; and per step
// what the engine needs to sort the answer (IQSweepListStepInfo).
//
// Every step uses the device's attenuation (RFSettings). A step's
// fetches run on into further command packets when they do not fit the one
// that tuned it, so steps of any length fit. The list ends with up to three
// aux packets of padding, so that a sweep's packets come to a multiple of
// four: the transfer thread moves data only in 32 KiB units.
//
// Pure arithmetic over the settings, the corrections and the front-end words;
// it runs on the configuring thread.

#include <vector>

#include "yq/core/settings/settings.h"
#include "yq/core/transport/command_list.h"
#include "yq/core/yq_api.h"
#include "yq/engines/sweep/sweep_plan_device.h"
#include "instrument/engines/iq/iq_sweep_list.h"

namespace yq {

class Corrections;
class YQ70Config;

struct IQSweepListPlan {
  CommandList list;
  std::vector<instrument::IQSweepListStepInfo> steps;
};

// Builds the plan; the trigger and GPS readers are the caller's to set to
// the full rate. yqNoError, or yqInvalidConfigurationErr (plan left empty)
// for an empty step list or a step asking for more than
// IQSweepListEngine<>::kMaxStepSamples. `corrections` must have its
// temperature set.
YqStatus PlanIQSweepList(const IQSweepListSettings& settings, const SweepPlanDevice& device,
                         const Corrections& corrections, YQ70Config& frontEnd, IQSweepListPlan& plan);

}  // namespace yq
