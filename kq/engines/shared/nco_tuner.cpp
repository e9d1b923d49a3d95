/*
 * Multiplies sample blocks by a stored tone table, which construction and each setter refill at
 * once, starting at phase_ and moving it one block on.
 */
#include "kq/engines/shared/nco_tuner.h"

#include <numbers>

#include "platform_on_dsp/ipp/ipp_arithmetic.h"
#include "platform_on_dsp/ipp/ipp_signal.h"

namespace kq {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

Tuner::Tuner(long length, double freq, double phase)
    : length_(static_cast<int>(length)),
      freq_(freq < 0.0 ? freq + 1.0 : freq),
      phase_(phase),
      tones_(static_cast<int>(length)) {
  GenerateTones();
}

void Tuner::GenerateTones() {
  ippsTone_Direct_64fc(tones_.get(), length_, 1.0, freq_, &phase_, ippAlgHintFast);
}

void Tuner::Tune(const Ipp64fc* in, Ipp64fc* out) const {
  ippsMul_64fc(in, tones_.get(), out, length_);
}

void Tuner::Tune_I(Ipp64fc* inout) const { ippsMul_64fc_I(tones_.get(), inout, length_); }

void Tuner::SetFreq(double freq) {
  // phase_ is left alone, so the new tone starts where the old table ended.
  freq_ = freq;
  GenerateTones();
}

double Tuner::GetPosPhase(double p) const {
  while (p > kTwoPi) {
    p -= kTwoPi;
  }
  // At most one of the two loops runs: -1.0 gains one turn and becomes about 5.283.
  while (p < 0.0) {
    p += kTwoPi;
  }
  return p;
}

void Tuner::SetPhase(double p) {
  phase_ = GetPosPhase(p);
  GenerateTones();
}

void Tuner::Offset(double d) {
  // d is added to the phase that follows the current table, not to that of its first sample.
  phase_ = GetPosPhase(phase_ + d);
  GenerateTones();
}

}  // namespace kq
