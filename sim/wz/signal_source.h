#pragma once

// The RF world in front of a simulated WZ50's ADC: a list of tones and a
// noise floor, seen through the unit's current tuning. The front end mixes
// the RF frequency `centre` to the 20 MHz IF (mirrored about it when the
// band inverts the spectrum), or, for the bands sampled directly, passes RF
// to the ADC unchanged; its gain scales the tones. The ADC samples at 80 MS/s
// and keeps what lies between 0 and 40 MHz.
//
// Each sample is a function of its stream position and the tuning alone
// (the noise too: a hash of the position), so a block can be built again;
// a tone's phase follows the stream position whatever the tuning.
//
// A sweep retunes block by block from the command's entries; a fixed-LO
// stream sets one tuning and asks for block after block.
//
// The unit's LOs and its ADC clock all derive from one reference: a
// reference `ratio` times its nominal frequency shifts every one of them by
// that ratio, so the unit sees a tone at f where a unit with an exact
// reference would see one at f / ratio.
//
// Threading: not guarded; the unit calls it under its own lock.

#include <cstdint>
#include <span>
#include <vector>

namespace sim::wz {

inline constexpr double kAdcRate = 80e6;      // samples per second
inline constexpr double kIfCentre = 20e6;     // Hz, where `centre` lands
// The input level (dBm) of a tone that fills the ADC at 0 dB front-end gain.
inline constexpr double kFullScaleDbm = -20.0;

struct Tone {
  double frequency = 0.0;  // Hz, RF
  double amplitude = 0.0;  // fraction of full scale at 0 dB front-end gain
};

struct Tuning {
  double centre = 0.0;     // Hz: the RF frequency that lands at 20 MHz
  bool inverted = false;   // the band mirrors the spectrum about 20 MHz
  bool direct = false;     // RF reaches the ADC unmixed (centre unused)
  double gainDb = 0.0;     // front-end gain applied to every tone
};

class SignalSource {
 public:
  SignalSource() = default;
  SignalSource(std::vector<Tone> tones, double noiseRms);

  void SetTones(std::vector<Tone> tones) { tones_ = std::move(tones); }
  // RMS of the noise, fraction of full scale, added after the front end.
  void SetNoise(double rms) { noiseRms_ = rms; }
  void SetTuning(const Tuning& tuning) { tuning_ = tuning; }
  // The reference's frequency over its nominal one; 1 at construction.
  void SetReferenceRatio(double ratio) { referenceRatio_ = ratio; }
  const Tuning& CurrentTuning() const { return tuning_; }

  // The ADC frequency (in the ADC's own, reference-derived, clock) of RF
  // `frequency` at the current tuning; negative when it falls outside
  // 0..40 MHz.
  double AdcFrequency(double frequency) const;

  // The ADC's samples from stream position `first` on at the current tuning,
  // saturated to 16 bits.
  void Fill(std::uint64_t first, std::span<std::int16_t> out) const;

 private:
  std::vector<Tone> tones_;
  double noiseRms_ = 0.0;
  Tuning tuning_;
  double referenceRatio_ = 1.0;
};

}  // namespace sim::wz
