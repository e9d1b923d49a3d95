#pragma once

// Where the tracking signal of each point of a tracking-generator sweep
// lands in its step's spectrum slice: the slice's bin offset, the bins the
// peak is searched in, and whether the accessory can reach the point at all.
// Worked out once from the plan so that a pass computes nothing but spectra.

#include <cstdint>
#include <vector>

#include "wz/core/settings/sweep_plan_records.h"

namespace wz {

struct TgPointPlan {
  int32_t binOffset = 0;   // passed to the spectrum processor
  int32_t firstBin = 0;    // peak search window, inside the slice
  int32_t lastBin = 0;
  bool inverted = false;   // the patch mirrors the spectrum
  bool outOfRange = false; // the patch centre lies beyond the accessory's top frequency
};

// One plan per point (sweep length plus the pad count). `flagA`: the WZ50A
// geometry (IF centred in the slice); else the WZ50C/50D one with its band-0
// slice. `wideAccessory`: the accessory reaches 12.4 GHz, else 4.4 GHz.
std::vector<TgPointPlan> PlanTgPoints(const SweepInfo& info, bool flagA, bool wideAccessory);

// The frequencies above which the accessory has no output: for a patch
// centre, and for an output point.
double TgTopPatchCentre(bool wideAccessory);
double TgTopPointFrequency(bool wideAccessory);

}  // namespace wz
