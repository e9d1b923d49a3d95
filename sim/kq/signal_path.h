#pragma once

// The simulated analyzer's receive chain: the synthesizer as programmed by
// its register words, the low-band divider, the KQ30 first LO, the IF filter
// and the attenuator, turning the tones at the input into the 16-bit I/Q
// samples the unit sends. Decoded from the words as the chips read them,
// without the host's encoders.
//
// Output convention: a sample stream's frequency is IF nominal - IF actual,
// where IF actual = |f - LO| for the frequency f at the synthesizer's mixer
// (the input, or on KQ30 bands 2 and above the first IF). So with the LO
// above the signal a higher input frequency shows as a higher output
// frequency, and each further conversion from above inverts the spectrum.
// Under the alternate sample clock the IF 0 channel comes out mirrored.

#include <cstdint>
#include <vector>

#include "sim/kq/noise_floor.h"

namespace sim::kq {

struct Tone {
  double hz = 0.0;
  double amplitude = 0.5;  // of full scale, at attenuation 0
  // A modulating tone of modulationHz: the amplitude swings by amDepth of
  // itself, the frequency by fmDeviationHz (0: none).
  double modulationHz = 0.0;
  double amDepth = 0.0;
  double fmDeviationHz = 0.0;
};

class SignalPath {
 public:
  static constexpr double kNormalClockHz = 486111.1111111111;
  static constexpr double kAlternateClockHz = 468750.0;

  explicit SignalPath(bool kq30) : kq30_(kq30) {}

  // An 'L' word. False when it is none of the registers the unit uses or its
  // fixed bits are not the synthesizer's settings (a wrong word).
  bool TakeRegisterWord(std::uint32_t word);
  // 'D': 4 the high-band path, 0..3 the low-band path with 2^code external
  // division.
  void SetPathCode(int code) { pathCode_ = code; }
  // 'F': the IF code as the model reads it.
  void SetIFCode(int code);
  void SetAttenIndex(int index) { attenIndex_ = index; }
  void SetFirstLOPath(int path) { firstLOPath_ = path; }
  void SetAlternateClock(bool alternate) { alternateClock_ = alternate; }
  // The IF digitizer's decimation (1..16): the stream's rate is the clock
  // divided by it, and so is the band the digitizer's filter passes.
  void SetDecimation(int factor) { decimation_ = factor; }
  int Decimation() const { return decimation_; }
  // The firmware's own LO stepping ('N', frequency-switching loop): the LO
  // at step x 200 kHz on the high-band path.
  void SetLOStep(int step);
  // The firmware's LO at hz on the high-band path (tracking-generator and
  // broadband partial sweeps).
  void SetLOHz(double hz) { stepLoHz_ = hz; }
  // The receiver's noise (noise_floor.h), added after the attenuator: its
  // level is dB of full scale over the full-rate band, and the digitizer's
  // decimation keeps its share of that band. Off until set.
  void SetNoiseFloor(double dbfs, std::uint32_t seed) { noise_.Set(dbfs, seed); }

  // The LO at the mixer, Hz; 0 until a whole setting was received.
  double LoHz() const;
  double SampleRate() const { return (alternateClock_ ? kAlternateClockHz : kNormalClockHz) / decimation_; }
  double IFNominal() const;
  int IFIndex() const { return ifIndex_; }
  int FirstLOPath() const { return firstLOPath_; }
  int AttenIndex() const { return attenIndex_; }

  // Appends n samples (little-endian int16 I, Q) of the tones and the noise
  // floor as the unit would digitize them, continuing from the samples
  // rendered before.
  void Render(const std::vector<Tone>& tones, int n, std::vector<std::uint8_t>& out);

 private:
  double MixerInput(double hz) const;

  bool kq30_;
  int integer_ = -1;
  int fraction_ = 0;
  int modulus_ = 0;
  int dividerExp_ = 0;
  int pathCode_ = 4;
  int ifIndex_ = 0;
  int bandCode_ = 0;
  int attenIndex_ = 0;
  int firstLOPath_ = 3;
  bool alternateClock_ = false;
  int decimation_ = 1;
  double stepLoHz_ = 0.0;  // while the firmware steps the LO itself
  double time_ = 0.0;      // seconds since the first rendered sample
  NoiseFloor noise_;
};

}  // namespace sim::kq
