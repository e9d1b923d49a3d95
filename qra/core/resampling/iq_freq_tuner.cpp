/*
 * Shifts complex samples in frequency by multiplying them with a generated tone. Tune cuts a block
 * into pieces, has GenNextToneSegment compute each piece's tone in double and narrow it, then
 * multiplies. The state that links pieces and blocks is phase_, which the tone generator moves on.
 */
#include "qra/core/resampling/iq_freq_tuner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/arithmetic.h"
#include "dsp/convert.h"
#include "dsp/tone.h"

namespace qra {

IQFreqTuner_32fc::IQFreqTuner_32fc(double freq, int len, bool generateTone)
    : generateTone_(generateTone), len_(std::max(len, 0)) {
  SetFreq(freq);
  tone64_.resize(len_);
  tone32_.resize(len_);
  if (len_ > 0) {
    std::memset(static_cast<void*>(tone32_.mem), 0, sizeof(Cplx32f) * static_cast<size_t>(len_));
  }
}

void IQFreqTuner_32fc::SetFreq(double f) {
  if (f < 0.0) {
    f += 1.0;
  }
  freq_ = f > 0.0 ? std::min(f, 1.0) : 0.0;
}

// Works from freq_ as it stands, so SetFreq must come first. At freq_ 0.25, n = 5 gives π/2.
void IQFreqTuner_32fc::SetPhaseOffset(int n) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  phase_ = std::fmod(freq_ * kTwoPi * n, kTwoPi);
}

void IQFreqTuner_32fc::GenNextToneSegment(int n) {
  if (!generateTone_ || n < 1) {
    return;
  }
  n = std::min(n, len_);
  DSP::Tone_64fc(tone64_.mem, n, magnitude_, freq_, &phase_);
  DSP::Convert_64f32f(reinterpret_cast<const double*>(tone64_.mem), reinterpret_cast<float*>(tone32_.mem),
                      2 * n);
}

void IQFreqTuner_32fc::Tune(const Cplx32f* in, Cplx32f* out, int n) {
  if (!in || !out || n < 1) {
    return;
  }
  if (!Shifts() || len_ < 1) {
    if (in != out) {
      std::memcpy(static_cast<void*>(out), in, sizeof(Cplx32f) * static_cast<size_t>(n));
    }
    return;
  }
  // With len_ 1000 and n 2500 the pieces are 1000, 1000 and 500 samples.
  for (int done = 0; done < n;) {
    const int piece = std::min(n - done, len_);
    GenNextToneSegment(piece);
    DSP::Mul_32fc(in + done, tone32_.mem, out + done, piece);
    done += piece;
  }
}

}  // namespace qra
