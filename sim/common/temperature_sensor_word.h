#pragma once

// The word a temperature sensor of a zr or yq unit reports in its aux block.

#include <cstdint>

namespace sim {

// The temperature sensor word of `celsius`: 0.25 degC steps in bits 2-11, a
// negative value as 1024 minus its magnitude in steps, with bit 12 set.
// Clamped to the word's range (-256 .. +255.75 degC).
std::uint16_t TemperatureSensorWord(double celsius);

}  // namespace sim
