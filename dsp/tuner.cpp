#include "dsp/tuner.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/copy.h"
#include "dsp/detail/tone_mixer.h"
#include "dsp/tone.h"
#include "platform/assert/always_assert.h"

namespace DSP {

IQFreqTuner_32fc::IQFreqTuner_32fc() { Init(0.0, 0, true); }

IQFreqTuner_32fc::IQFreqTuner_32fc(double freq, int len, bool flag) { Init(freq, len, flag); }

void IQFreqTuner_32fc::Init(double freq, int len, bool flag) {
  if (freq < 0.0) {
    freq += 1.0;
  }
  if (!(freq >= 0.0 && freq <= 1.0)) {
    ALWAYS_ASSERT("dsp", false);
  }
  // A shift of exactly one cycle per sample is no shift at all; it arises from
  // a shift of 1.0 or from a tiny negative shift that rounds to 1.0 when 1 is
  // added, and must tune like 0.
  if (freq >= 1.0) {
    freq -= 1.0;
  }
  freq_ = freq;
  phase_ = 0.0;
  len_ = std::max(len, 0);
  flag_ = flag;
  // Re-initialised per step by the sweep engines: the buffer is kept when the
  // length stays, so a new shift allocates nothing.
  if (tone_.capacity != len_) tone_.resize(len_);
  Zero_32fc(tone_.mem, len_);
}

void IQFreqTuner_32fc::SetPhaseOffset(int64_t n) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  const double b = freq_ * kTwoPi * static_cast<double>(n);
  phase_ = b - std::floor(b / kTwoPi) * kTwoPi;
}

void IQFreqTuner_32fc::Tune(const Cplx32f* in, Cplx32f* out) { Tune(in, out, len_); }

void IQFreqTuner_32fc::Tune(const Cplx32f* in, Cplx32f* out, int count) {
  if (!in || !out) return;
  for (int done = 0; done < count && len_ > 0;) {
    const int piece = std::min(count - done, len_);
    detail::MixTone(in + done, out + done, piece, freq_, &phase_);
    done += piece;
  }
}

double IQFreqTuner_32fc::GenNextToneSegment(int n) {
  return amToneGen_32fc(tone_.mem, freq_, 1.0, &phase_, std::min(n, len_));
}

}  // namespace DSP
