#pragma once

namespace instrument {

// Temperature interpolation of the zr and yq calibration images. Each image
// stores its tables once per calibration temperature (a slot) together with
// the temperature each slot was measured at; a lookup mixes the two slots
// around the unit's temperature. The libraries differ only in how many slots
// their images hold.

namespace caltemp {

// The slot pair of a lookup: slot `index` with weight 1 - fraction and slot
// index + 1 with weight `fraction`.
struct Slot {
  int index = 0;
  double fraction = 0.0;
};

// The pair around `celsius` among `count` (at least 2) slot temperatures in
// rising order: below the first slot, the first slot alone (no
// extrapolation); from the last slot up, the last slot alone (index
// count - 2, fraction 1). The fraction is computed in float. A table that is
// damaged (equal or unordered neighbours, entries that are not numbers) never
// yields a fraction outside 0..1 or one that is not a number; entries that are
// not numbers compare false, so an erased table ends at the last slot.
Slot ForTemperature(const float* temps, int count, float celsius);

// A fixed slot: `index` alone, clamped to 0 .. count - 1 (the last slot as
// index count - 2 with fraction 1).
Slot ForIndex(int index, int count);

// Row `lower` at fraction 0 and row `upper` at fraction 1 exactly, the linear
// mix between.
inline float Mix(float lower, float upper, float fraction) {
  if (fraction == 0.0f) return lower;
  if (fraction == 1.0f) return upper;
  return lower * (1.0f - fraction) + upper * fraction;
}

inline double Mix(double lower, double upper, double fraction) {
  if (fraction == 0.0) return lower;
  if (fraction == 1.0) return upper;
  return lower * (1.0 - fraction) + upper * fraction;
}

}  // namespace caltemp

}  // namespace instrument
