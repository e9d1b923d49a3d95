#include "wz/engines/iq/tuner_32fc.h"

#include <algorithm>

#include "dsp/arithmetic.h"
#include "dsp/tone.h"
#include "platform/assert/always_assert.h"

namespace wz {

Tuner_32fc::Tuner_32fc(double frequency, int length) : length_(length) {
  ALWAYS_ASSERT("wz_tuner", length >= 1);
  if (frequency < 0.0) frequency += 1.0;
  frequency_ = std::clamp(frequency, 0.0, 1.0);
  tone_.resize(length);
  Prepare();
}

void Tuner_32fc::Prepare() {
  if (ready_) return;
  // A whole cycle per sample is no shift at all; generated, the float phase
  // would drift away from it over a long block.
  if (static_cast<float>(frequency_) == 1.0f || frequency_ == 0.0) {
    std::fill_n(tone_.mem, length_, Cplx32f{1.0f, 0.0f});
  } else {
    DSP::Tone_32fc(tone_.mem, length_, 1.0f, static_cast<float>(frequency_), &phase_);
  }
  ready_ = true;
}

void Tuner_32fc::Apply(Cplx32f* samples) {
  Prepare();
  DSP::Mul_32fc(samples, tone_.mem, samples, length_);
  ready_ = false;
}

}  // namespace wz
