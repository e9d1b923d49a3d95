#pragma once

// What tests reach of a Device beyond its interface: a device of a given
// type with no unit behind it, for the rules that hold before any transfer,
// and the plan record its configurations hand to the plans, so that a test
// can work out a plan's level offset.

#include <memory>

#include "zr/core/device/zr_device.h"
#include "zr/engines/sweep/sweep_plan_device.h"

namespace zr_test {

using namespace zr;

struct DeviceTestAccess {
  static std::unique_ptr<Device> Make(ZrDeviceType type) {
    auto device = std::make_unique<Device>(nullptr);
    device->info_.deviceType = type;
    return device;
  }
  static SweepPlanDevice PlanRecord(Device& device) { return device.PlanRecord(); }
};

}  // namespace zr_test
