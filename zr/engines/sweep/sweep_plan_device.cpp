/*
 * Answers model questions for the sweep plans, turns the GPIO sweep list into commands as grid
 * frequencies rise, and sends pending band power words.
 */
#include "zr/engines/sweep/sweep_plan_device.h"

#include "zr/core/transport/command_list.h"
#include "zr/core/transport/device_interface.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/settings/zr_models.h"

namespace zr {

bool SweepPlanDevice::IsZR90() const { return zr::IsZR90(deviceType); }

bool SweepPlanDevice::IsNetworked() const {
  return deviceType == zrDeviceTypeZR80C || deviceType == zrDeviceTypeZR90C;
}

void GpioSweepCursor::Advance(double gridHz, uint32_t& gpioWord, CommandList& list) {
  // Strictly below: an entry exactly at gridHz waits for a later, higher step.
  if (next_ >= steps_.size() || !(steps_[next_].frequency < gridHz)) return;
  while (next_ < steps_.size() && steps_[next_].frequency < gridHz) ++next_;
  // Entries passed together cost one command, since only the last state counts; the upper 24 bits
  // stay.
  gpioWord = (gpioWord & ~0xFFu) | steps_[next_ - 1].data;
  list.AddSetGPIOState(gpioWord);
}

void EnablePendingBandPower(FrontEnd& frontEnd, DeviceInterface& transport) {
  CommandList list;
  // A failed send shows in the transport's sticky status.
  if (frontEnd.AddBand3PowerSupply(list)) transport.SendCommands(list);
}

}  // namespace zr
