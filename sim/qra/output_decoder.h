#pragma once

// Recovers the RF frequency a generator was tuned to from the words the
// library sent, the way the unit's hardware acts on them: the synthesizer's
// register frames (opcode 0x0D) give its VCO, 160 MHz × (N + num / den), and
// its output divider; the front-end control word (opcode 0x2F) and, on a
// QRA80, the band frame (opcode 0x5D) give the path after it. Register and
// word layouts only, never the library's generators. The last word of a kind
// wins, as in the unit.

#include <cstdint>
#include <span>
#include <string>

namespace sim::qra {

struct DecodedOutput {
  bool ok = false;
  std::string error;     // why decoding failed
  int band = -1;         // QRA80: 0 … 3 from the control word; QRA50: 1 lower path, 2 upper path
  bool digital = false;  // QRA80 band 0: made by the tuner alone, no synthesizer frames
  double vcoHz = 0.0;
  int divider = 0;        // synthesizer output divider; 1 with the VCO routed straight out
  double outputHz = 0.0;  // RF output (0 in the digital band)
};

DecodedOutput DecodeQra50Output(std::span<const uint32_t> words);
DecodedOutput DecodeQra80Output(std::span<const uint32_t> words);

}  // namespace sim::qra
