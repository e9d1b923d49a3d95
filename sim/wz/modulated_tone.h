#pragma once

// A modulated carrier in the simulated unit's real 80 MS/s sample stream: a
// carrier at a fixed frequency, modulated by one audio tone, written as
// 16-bit samples transfer after transfer with the phases carried on.
// Several sources add into one stream (Add).

#include <cstdint>

namespace sim::wz {

enum class Modulation { AM, FM, UpperSideband, LowerSideband };

class ModulatedTone {
 public:
  static constexpr double kSampleRate = 80e6;

  // carrierHz: the carrier in the stream (0 .. 40 MHz); toneHz: the audio
  // tone; amplitude: peak in full-scale units (0 .. 1). AM at 50 % depth,
  // FM with 5 kHz deviation; a sideband source is the single tone the
  // modulation leaves, carrier +- toneHz.
  ModulatedTone(Modulation modulation, double carrierHz, double toneHz, double amplitude);

  // Adds the next n samples to dst (saturating at the 16-bit range).
  void Add(int16_t* dst, int n);

  // The samples after which the source repeats exactly (its carrier and tone
  // both whole cycles); 0 when carrier or tone is not a whole number of Hz.
  std::uint64_t Period() const;

 private:
  Modulation modulation_;
  double carrierHz_;    // the written carrier, sideband offset included
  double toneHz_;
  double carrierStep_;  // cycles per sample
  double toneStep_;
  double amplitude_;
  double carrierPhase_ = 0.0;  // cycles, kept within 0 .. 1
  double tonePhase_ = 0.0;
};

}  // namespace sim::wz
