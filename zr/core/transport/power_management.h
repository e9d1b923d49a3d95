#pragma once

// Power-state sequences of the zr analyzers: 14 command words each that switch
// the RF board's supplies (registers 0x150..0x153), the synthesizer bias
// (0x110..0x111) and the real-time block's power word (0x034), then wait for
// the supplies to settle.

#include <array>
#include <cstdint>

namespace zr {

class PowerManagement {
 public:
  static constexpr int kWords = 14;
  using Words = std::array<uint32_t, kWords>;

  static Words ConfigOn();
  static Words ConfigStandby();
  // As standby, with a longer settling wait (0x400 clocks instead of 0x90).
  static Words ConfigSleep();
};

}  // namespace zr
