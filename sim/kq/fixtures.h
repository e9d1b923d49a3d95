#pragma once

// Ready-made units with calibration contents a test can predict: every
// byte of the EEPROM image and the flash pages follows a pattern from a
// seed, so a test checks what it read against the same pattern.

#include <cstdint>
#include <vector>

#include "sim/kq/simulated_kq.h"

namespace sim::kq {

// size bytes: byte i = (i x 131 + seed x 7 + (i >> 8)) mod 256, so that
// neighbouring words, pages and seeds all differ.
std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed);

// A KQ10 (family '2', variant '1': type 2 with voltage readback) whose
// EEPROM holds PatternBytes(4096, seed) and whose flash starts with the
// same image, followed by pattern pages.
KqSetup KQ10Setup(std::uint8_t seed = 1);
// A KQ30 (family '3', variant '1': type 4) with pattern EEPROM and flash.
KqSetup KQ30Setup(std::uint8_t seed = 2);

}  // namespace sim::kq
