/*
 * Builds repeatable unit set-ups whose memory contents come from a seeded byte pattern.
 */
#include "sim/kq/fixtures.h"

#include <algorithm>

namespace sim::kq {

std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Without the i >> 8 term the pattern would repeat every 256 bytes.
    bytes[i] = static_cast<std::uint8_t>(i * 131 + seed * 7u + (i >> 8));
  }
  return bytes;
}

KqSetup KQ10Setup(std::uint8_t seed) {
  KqSetup setup;
  setup.family = '2';
  setup.variant = '1';
  setup.eeprom = PatternBytes(kEepromBytes, seed);
  setup.flash = PatternBytes(kKQ10FlashPages * kFlashPageBytes, static_cast<std::uint8_t>(seed + 100));
  // Overwrites the start of the flash pattern, so the flash must be at least as long as the EEPROM
  // image.
  std::copy(setup.eeprom.begin(), setup.eeprom.end(), setup.flash.begin());
  return setup;
}

KqSetup KQ30Setup(std::uint8_t seed) {
  KqSetup setup;
  setup.kq30 = true;
  setup.serial = "23456789";
  setup.family = '3';
  setup.variant = '1';
  setup.eeprom = PatternBytes(kEepromBytes, seed);
  setup.flash = PatternBytes(kKQ30FlashPages * kFlashPageBytes, static_cast<std::uint8_t>(seed + 100));
  return setup;
}

}  // namespace sim::kq
