#pragma once

// What the device engine tests read of a ZrDevice beyond its interface: the
// plan record its configurations hand to the plans, so that a test can work
// out a plan's level offset.

#include "zr/core/device/zr_device.h"
#include "zr/engines/sweep/sweep_plan_device.h"

struct ZrDeviceTestAccess {
  static SweepPlanDevice PlanRecord(ZrDevice& device) { return device.PlanRecord(); }
};
