#pragma once

// The VCO calibration table the unit keeps in two flash pages (2048 and 2049
// on a QRA50, 5632 and 5633 on a QRA80): for each 20 MHz row of VCO
// frequency, the core, capacitor and DAC-current start codes that lock the
// synthesizer fastest. Row j belongs to 7480 + 20 × j MHz. Byte for byte as
// in flash.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qra {

constexpr int kVcoTableRows = 396;

struct QraCBBData {
  // The table as the device holds it before reading flash: absent.
  QraCBBData() : header(1) {
    std::memset(core, 0xFF, sizeof core);
    std::memset(capacitor, 0xFF, sizeof capacitor);
    std::memset(dacCurrent, 0xFF, sizeof dacCurrent);
    std::memset(unused, 0xFF, sizeof unused);
  }

  // Erased flash in row 0 of all three arrays: no table was measured.
  bool Present() const { return !(core[0] == 0xFF && capacitor[0] == 0xFF && dacCurrent[0] == 0xFF); }

  uint32_t header;  // not interpreted
  uint8_t core[kVcoTableRows];
  uint8_t capacitor[kVcoTableRows];
  uint8_t dacCurrent[kVcoTableRows];
  uint8_t unused[0x800 - 0x4A8];
};

static_assert(sizeof(QraCBBData) == 0x800, "two 1024-byte flash pages");
static_assert(offsetof(QraCBBData, core) == 0x004);
static_assert(offsetof(QraCBBData, capacitor) == 0x190);
static_assert(offsetof(QraCBBData, dacCurrent) == 0x31C);
static_assert(offsetof(QraCBBData, unused) == 0x4A8);

}  // namespace qra
