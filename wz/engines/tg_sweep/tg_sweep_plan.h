#pragma once

// The frequency grid of a tracking-generator sweep: the accessory steps in
// one of a fixed set of sizes, so the plan picks the size whose point count
// comes nearest the wanted one, pads the points to a multiple of 8 (the
// accessory's sweep unit) and lays them over 20 MHz LO steps so that the
// last point ends the last step.

#include <cstdint>

#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"

namespace wz {

// The step size (Hz) for `span` over `points` points: 1 kHz, or the size
// of the fixed set (at most half the span) whose span / size lies nearest
// `points`; the smaller size wins a tie.
double ChooseTgStepSize(double span, int32_t points);

// Fills the sweep information of a tracking-generator sweep over the
// settings' span with their TG sweep size: sweep length, bin size, pad
// count, first-step skip, step count, first centre, LO step, FFT size and
// blocks per step. Sets the settings' RBW, VBW and window shape to what the
// grid needs (flat-top, RBW twice the step up to 16 kHz, at least 8 kHz).
void PlanTgSweep(Settings& settings, SweepInfo& info);

}  // namespace wz
