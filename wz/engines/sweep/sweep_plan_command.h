#pragma once

// The sweep command of each model's plan: the configure packet the device
// sends for a sweep, and the LO steps (patches) it gives, as pure functions
// of the sweep information the model's sweep plan filled, the corrections'
// choice of gain and attenuation a band, and the unit's port and UART
// state. They run after the corrections are configured for the sweep and
// before the correction array is built over the patches. The entries'
// front-end words, in each model's encoding, serve the streaming and
// tracking-generator commands as well.

#include <cstdint>
#include <span>

#include "wz/core/calibration/corrections.h"
#include "wz/core/calibration/corrections_50c.h"
#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/core/transport/device_command.h"

namespace wz {

// Bytes 0..3 of a command entry, least significant first: `control` in the
// model's encoding (the WZ50D's for a `deviceType` of a WZ50D, else the
// WZ50C's), with the bits of the port word an entry carries.
uint32_t FrontEndWord50A(const S3Ctrl& control, uint32_t portWord);
uint32_t FrontEndWord50CD(int32_t deviceType, const S3Ctrl& control, uint32_t portWord);

// The WZ50A's sweep command into `command`: an entry for each look-aside
// step of `residuals` (whose patch positions it sets), then one for each
// band the LO steps of `info` cross. It fills the patch list, the first
// step's band and the count of band entries of `info`.
void PlanSweepCommand50A(const Corrections& corrections, uint32_t portWord, SweepInfo& info,
                         ResidualInfo& residuals, DeviceCommand& command);

// What the WZ50C/50D's sweep command takes beyond the sweep information.
struct SweepCommandInput50C {
  const Settings& settings;
  const Corrections50C& corrections;
  int32_t deviceType;
  int32_t revision;
  uint32_t portWord;
  // The WZ50D's UART switch points by frequency, the first from the
  // sweep's start; none without UART switching.
  std::span<const UARTSweepState> uartSwitchPoints;
};

// The WZ50C/50D's sweep command (and the band-zero-only sweep's) into
// `command`: one entry for each band the LO steps of `info` cross, the
// WZ50D's temperature tuning word, the UART words of the switch points and
// the rough-gain runs. It fills the patch list, the first step's band and
// the count of band entries of `info`.
void PlanSweepCommand50C(const SweepCommandInput50C& input, SweepInfo& info, DeviceCommand& command);

}  // namespace wz
