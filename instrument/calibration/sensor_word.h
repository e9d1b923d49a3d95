#pragma once

// The temperature sensor word that the zr and yq units report in their aux
// blocks: bits 2..11 count 0.25 degC steps, and bit 12 set makes the value
// negative (-(1024 - m) x 0.25 degC), an 11-bit two's complement. Bits 0, 1
// and 13..15 are not part of the reading.

#include <cstdint>

namespace instrument {

constexpr double SensorWordToCelsius(uint16_t word) {
  const int m = (word >> 2) & 0x3FF;
  const bool negative = (word & 0x1000) != 0;
  return (negative ? -(1024 - m) : m) * 0.25;
}

}  // namespace instrument
