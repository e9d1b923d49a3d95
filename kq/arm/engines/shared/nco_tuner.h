#pragma once

// The ARM build's numerically controlled oscillator, in single precision:
// each block of complex samples is multiplied by a stored table of one block
// of a unit tone, built by recurrence from the phase where the previous
// table ended (GenerateTones), so that successive blocks see one continuous
// tone. Tune and Tune_I use the table as last generated. One thread at a
// time.

#include <memory>

#include "kq/arm/engines/shared/vt_ipps.h"

namespace kqarm {

class Tuner {
 public:
  // n samples per block; frequency in cycles per sample (a negative one is
  // kept as frequency + 1); phase in radians. Allocates and fills the table.
  Tuner(long n, float frequency, float phase);
  ~Tuner();
  Tuner(const Tuner&) = delete;
  Tuner& operator=(const Tuner&) = delete;

  void GenerateTones();
  void Tune(const Complex32* in, Complex32* out) const;
  void Tune_I(Complex32* data) const;
  void SetFreq(float frequency);
  void SetPhase(float phase);
  void Offset(float delta);
  float GetPosPhase(float phase) const;

 private:
  long n_;
  float frequency_;
  float phase_;
  std::unique_ptr<Complex32[]> table_;
};

}  // namespace kqarm
