#pragma once

// YQ70Config: the command words that program the YQ70 front end: the RF band
// path and attenuator, the gain word, the digital channel word and the
// LMX2594-family synthesizer that makes the local oscillator (LO), plus the
// fixed sequences for power-up, leaving standby and entering standby.
//
// It only writes words into the caller's buffer and returns their count; the
// caller places them with CommandList::AddWords. Buffers must hold the counts
// below (a shorter one is a programming error and stops the program).
//
// Synthesizer words (opcode 0x20) carry one 24-bit register write: address in
// bits 22-16, value in bits 15-0. The synthesizer runs from a 122.88 MHz
// phase-detector frequency with fractional denominator 128, so it tunes in
// 960 kHz steps; its VCO covers 7.5 .. 15 GHz, and a channel divider of 1 to
// 256 brings the VCO down to the LO (or to twice the LO for the bands that
// double it).
//
// Used by the thread that configures the device only; Configure keeps the VCO
// frequency and divider it chose until the next call.

#include <cstdint>
#include <span>

namespace yq {

class YQ70Config {
 public:
  static constexpr int kInitializeWords = 227;
  static constexpr int kReInitializeWords = 117;
  static constexpr int kInitializeVCOWords = 116;
  static constexpr int kPowerDownWords = 1;
  // Configure writes 24 words, or 25 for the bands whose LO leaves the
  // synthesizer's second output.
  static constexpr int kMaxConfigureWords = 25;
  static constexpr int kMaxVCOSettingsWords = 14;
  // The synthesizer's power-up register list, written in this order.
  static constexpr int kLMXConfigEntries = 23;
  static const uint32_t LMXConfigTable[kLMXConfigEntries];

  YQ70Config() = default;

  // Standby: the front end's power-down word. Returns 1.
  int PowerDown(std::span<uint32_t> words) const;
  // The power-up sequence: front-end and timebase set-up, a neutral IF
  // filter, the channel word and the synthesizer's register list. Returns 227.
  int Initialize(std::span<uint32_t> words) const;
  // Leaving standby: the front end's wake word, then as InitializeVCO.
  // Returns 117.
  int ReInitialize(std::span<uint32_t> words) const;
  // A filler word, then the synthesizer's register list. Returns 116.
  int InitializeVCO(std::span<uint32_t> words) const;

  // One tuning block: gain word (`gain` 0..255, the step's rough gain), the
  // front-end word for the band of `rf` (Hz) with `attenCode` (5 x the
  // attenuator index 0..6), the synthesizer words for LO `lo` (Hz), then the
  // channel word (`channel` in 960 kHz units: the IF the unit's digital
  // down-converter takes) and the block's closing waits. `lo` must lie where
  // the VCO can reach it (the plans keep it within 9 kHz .. 15.03 GHz);
  // `rf` only selects the band. Returns 24 or 25.
  int Configure(std::span<uint32_t> words, double lo, double rf, int gain, int attenCode, int channel);

  // The number of the front-end band that Configure selects for `rf` (Hz).
  static int BandNumber(double rf);

  // The synthesizer words for the VCO frequency and divider of the last
  // Configure; `outputB` routes the LO to the synthesizer's second output.
  // Returns 13, or 14 with outputB.
  int GenerateVCOSettings(std::span<uint32_t> words, bool outputB) const;

  double VCOFrequency() const { return vcoFrequency_; }
  int OutputDivider() const { return outputDivider_; }

 private:
  int WriteSynthesizerBlock(std::span<uint32_t> words) const;

  double vcoFrequency_ = 12.288e9;  // Hz
  int outputDivider_ = 0;           // 1 .. 256 once configured
};

}  // namespace yq
