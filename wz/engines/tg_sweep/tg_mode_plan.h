#pragma once

// What the WZ50A's and WZ50C/50D's tracking-generator plans share: the
// firmware that can drive the accessory, the analyzer's gain and
// attenuation steps for the two passes, the fields that tell the unit how
// the accessory steps through each LO step, and the second pass's command.

#include <cstdint>

#include "wz/core/settings/sweep_plan_records.h"
#include "wz/core/transport/device_command.h"

namespace wz {

// The analyzer's front end for the two passes: one gain step, and the
// attenuation step (10 dB each) of the primary (-30 dBm) and secondary
// (-10 dBm) pass.
struct TgFrontEnd {
  int32_t gain = 0;
  int32_t primaryAttenuation = 0;
  int32_t secondaryAttenuation = 0;
};

// `deviceType`: 1 WZ50A, 2 WZ50C, 3 WZ50D.
TgFrontEnd ChooseTgFrontEnd(int32_t deviceType, bool wideBlend);

// Firmware from version 5 on drives the accessory; every WZ50D does.
bool FirmwareDrivesTg(int32_t firmware, bool wz50d);

// The accessory's points in one 20 MHz LO step.
int32_t TgPointsPerStep(const SweepInfo& info);

// Clears `command` and writes its header: configure, the tracking-generator
// mode word, the points skipped in the first LO step and the points per step.
void StartTgCommand(const SweepInfo& info, DeviceCommand& command);

// The second pass's command: `first` with byte 3 of every entry given a new
// attenuation, `keep` masking the bits that stay.
void MakeSecondTgCommand(const DeviceCommand& first, uint8_t keep, uint8_t attenuation, DeviceCommand& second);

}  // namespace wz
