/*
 * Turns a temperature or a fixed index into a slot pair whose lower index stops at count - 2.
 */
#include "instrument/calibration/temperature_slots.h"

#include <algorithm>
#include <cmath>

namespace instrument {

namespace caltemp {

Slot ForTemperature(const float* temps, int count, float celsius) {
  if (temps[0] > celsius) return {0, 0.0};
  for (int i = 1; i < count; ++i) {
    if (temps[i] > celsius) {
      const float fraction = (celsius - temps[i - 1]) / (temps[i] - temps[i - 1]);
      // Slots at 20 and 30 give 0.5 for 25; a NaN lower neighbour gives 0.
      return {i - 1, std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f};
    }
  }
  return {count - 2, 1.0};
}

Slot ForIndex(int index, int count) {
  const int last = count - 2;
  return {std::clamp(index, 0, last), index > last ? 1.0 : 0.0};
}

}  // namespace caltemp

}  // namespace instrument
