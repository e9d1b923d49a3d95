#pragma once

// The audio stream's plan: the frame the audio engine demodulates from.

#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"

namespace wz {

// The stream's frame: one 4096-point view of 20 MHz around the grid point
// nearest the audio centre, which becomes the settings' centre.
void PlanAudio(Settings& s, double oscRatio, double grid, SweepInfo& info);

}  // namespace wz
