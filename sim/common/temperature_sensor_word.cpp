/*
 * Turns a temperature into the sensor's word by clamping, rounding to quarter degrees and shifting
 * into place.
 */
#include "sim/common/temperature_sensor_word.h"

#include <algorithm>
#include <cmath>

namespace sim {

std::uint16_t TemperatureSensorWord(double celsius) {
  const long steps = std::lround(std::clamp(celsius, -256.0, 255.75) / 0.25);
  if (steps >= 0) return static_cast<std::uint16_t>(steps << 2);
  // -0.25 is step -1: 1023 << 2 with bit 12 set gives 0x1FFC.
  return static_cast<std::uint16_t>(((1024 + steps) << 2) | 0x1000);
}

}  // namespace sim
