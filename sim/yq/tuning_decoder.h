#pragma once

// Recovers where a YQ70 front end is tuned from the command words the library
// sent, the way the unit's hardware acts on them: register layouts only,
// never the library's generators. Tests decode the words of every tuning step
// with it, and the simulated unit uses it to place its tones.
//
// What the words mean to the hardware:
// - 0x20 words write one synthesizer register (address bits 22-16, value bits
//   15-0). The VCO runs at 122.88 MHz x (N + NUM / DEN) with N in register
//   0x24, NUM in 0x2B and DEN in 0x27 (128 unless written); the channel
//   divider code sits in bits 10-6 of register 0x4B, and code 0 means 2, or 1
//   when register 0x1F = 0x43EC (the divider-by-two path off). Register 0x14
//   selects the VCO core in bits 13-11, 0x4E carries the capacitor start code
//   in bits 8-1, 0x11 the DAC current start code in bits 8-0.
// - The front-end word (opcode 0x2C) selects the band by its path, band and
//   range bits above bit 4; bits 4-0 hold the attenuation code (5 x the
//   attenuator index). Bands 1-5, 7 and 8 halve the synthesizer output to
//   make their LO.
// - The channel word (opcode 0x2A) sets the IF the digital down-converter
//   brings to the centre of the stream: channel x 960 kHz, taken from the
//   image below the LO, so the stream is centred on LO - IF.
// - Band 0 bypasses the mixer: the converter samples RF directly at
//   122.88 MHz, so the IF is met both by RF = 122.88 MHz - IF (upright) and by
//   RF = IF (mirrored); the one inside the band's 0 .. 38.4 MHz is tuned.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace sim::yq {

struct DecodedTuning {
  bool ok = false;
  std::string error;  // why decoding failed
  int band = -1;
  double bandLowHz = 0.0, bandHighHz = 0.0;  // the RF range the band passes, [low, high)
  bool loDoubled = false;
  int attenCode = -1;  // bits 4-0 of the front-end word
  int gain = -1;       // operand of the last gain word (opcode 0x24), -1 when none
  double vcoHz = 0.0;
  int divider = 0;
  double loHz = 0.0;  // the LO the mixer sees
  int vcoCore = 0;    // 1..7, from register 0x14
  int capCode = -1;   // VCO calibration start values
  int dacCode = -1;
  bool vcoInCoreRange = false;  // the VCO lies in the selected core's range
  int channel = -1;
  double tunedHz = 0.0;   // RF at the centre of the stream
  bool mirrored = false;  // the stream holds RF mirrored about its centre
};

// The unit's front-end registers, updated word by word as the unit executes
// a command stream; words of other opcodes pass by.
class FrontEndState {
 public:
  void Apply(uint32_t word);
  void Apply(std::span<const uint32_t> words) {
    for (uint32_t w : words) Apply(w);
  }
  DecodedTuning Decode() const;

  // The last value written to synthesizer register `address`, -1 when none.
  int32_t SynthRegister(int address) const { return synth_[static_cast<size_t>(address) & 0x7F]; }

 private:
  std::array<int32_t, 128> synth_ = Unwritten();
  int64_t frontEnd_ = -1;
  int64_t channel_ = -1;
  int64_t gain_ = -1;

  static std::array<int32_t, 128> Unwritten() {
    std::array<int32_t, 128> r;
    r.fill(-1);
    return r;
  }
};

// The tuning a fresh unit ends up with after `words`.
DecodedTuning DecodeTuning(std::span<const uint32_t> words);

}  // namespace sim::yq
