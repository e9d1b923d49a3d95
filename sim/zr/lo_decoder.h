#pragma once

// Recovers the first-LO frequency a zr front end was tuned to from the
// command words the library sent, the way the instrument's hardware would
// act on them: register layouts only, never the library's generators. The
// simulated instrument uses it to place its tones.

#include <cstdint>
#include <span>
#include <string>

namespace sim::zr {

struct DecodedLO {
  bool ok = false;
  std::string error;      // why decoding failed
  int band = -1;          // front-end band the RF words select
  bool baseband = false;  // band 0: the LO is not used (ZR80: synthesizer parked)
  double synthMHz = 0.0;  // ZR80: synthesizer output; ZR90: VCO
  double loHz = 0.0;      // front-end LO
  double gridLoHz = 0.0;  // loHz snapped to the 7.8125 MHz LO grid
};

// ZR80: RF words (registers 0x150..0x153) and LO words (N at 0x131,
// reference divider at 0x120, DDS at 0x100..0x102, PLL polarity in the start
// word, synthesizer output divider at 0x141) of one tuning step.
DecodedLO DecodeZR80LO(std::span<const uint32_t> words);

// ZR90: ADF4372 words at 0x120, loop divider (0x110), second-LO divider
// (0x140), DDS offset (0x100..0x102) and the RF switch words (0x170, 0x171).
DecodedLO DecodeZR90LO(std::span<const uint32_t> words);

}  // namespace sim::zr
