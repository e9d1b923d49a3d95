#pragma once

// The I/Q sweep list's plans, without the engine: the command list that
// captures every step and, per step, what the engine needs to sort the
// answer, worked out from the settings, the calibration and the front end.
// They talk to nothing: the power of a ZR90 band that a step needs is only
// noted in the front end, and the Configure functions of
// iq_sweep_list_engine.h (which check the list, run a plan and build the
// engine) send it. That header tells how each transport tunes a step.

#include <vector>

#include "instrument/engines/iq/iq_sweep_list.h"
#include "zr/core/settings/settings.h"
#include "zr/core/transport/command_list.h"
#include "zr/engines/sweep/sweep_plan_device.h"

namespace zr {

struct IQSweepListPlan {
  CommandList list;
  std::vector<instrument::IQSweepListStepInfo> steps;
};
IQSweepListPlan PlanIQSweepListUSB(const SweepPlanDevice& device, const IQSweepListSettings& settings);
IQSweepListPlan PlanIQSweepListNet(const SweepPlanDevice& device, const IQSweepListSettings& settings);

}  // namespace zr
