#pragma once

// A modulated carrier at a simulated zr unit's RF input, for the audio
// demodulation tests: the scene's tones are unmodulated, so this adds one
// carrier modulated by a single audio tone to the unit's I/Q stream, at the
// frequency the stream is tuned to and with its phase running on from block
// to block.
//
// Modulations (A: the carrier's amplitude, w: the audio tone):
//   AM   A (1 + depth cos wt), depth the modulation index 0..1;
//   FM   A exp(j (depth / f) sin wt), depth the peak deviation in Hz, f the
//        audio tone frequency;
//   USB  A exp(j wt) and LSB A exp(-j wt) about the carrier frequency: a
//        suppressed-carrier single-sideband signal of the audio tone.
//
// Written from the physics of the modulations, independently of the library.
// Thread-safety: none; the instrument calls it under its own mutex.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace sim::zr {

enum class Modulation { kAM, kFM, kUSB, kLSB };

struct ModulatedCarrier {
  double frequencyHz = 0.0;
  double levelDbm = 0.0;  // the unmodulated carrier's level at the RF input
  Modulation modulation = Modulation::kAM;
  double toneHz = 1000.0;
  double depth = 0.5;  // AM: index; FM: peak deviation (Hz); SSB: not used
};

class ModulatedSource {
 public:
  // Nothing: no carrier.
  void Set(std::optional<ModulatedCarrier> carrier);

  // Adds 2048 samples of the carrier to one stream block of 16-bit I/Q
  // (saturating at the rails): the stream's centre is tunedHz, its rate
  // sampleRate; a carrier outside the unit's band (0.45 of the rate about
  // the centre) adds nothing. fullScaleDbm: the level of amplitude 1.0.
  void AddTo(std::span<std::uint8_t, 8192> block, double tunedHz, double sampleRate, double fullScaleDbm);

 private:
  std::optional<ModulatedCarrier> carrier_;
  double carrierCycles_ = 0.0;  // phase of the carrier against the stream centre, cycles
  double toneCycles_ = 0.0;     // phase of the audio tone, cycles
};

}  // namespace sim::zr
