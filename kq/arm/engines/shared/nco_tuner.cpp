#include "kq/arm/engines/shared/nco_tuner.h"

#include <cmath>

namespace kqarm {
namespace {

constexpr float kTunerPi = 3.1415927f;
constexpr float kTunerTwoPi = 6.2831855f;
constexpr double kTwoPiDouble = 6.283185307179586;

}  // namespace

Tuner::Tuner(long n, float frequency, float phase)
    : n_(n),
      frequency_(frequency < 0.0f ? frequency + 1.0f : frequency),
      phase_(phase),
      table_(std::make_unique<Complex32[]>(static_cast<size_t>(n))) {
  GenerateTones();
}

Tuner::~Tuner() = default;

// The table is built by recurrence (one complex product per sample) from the
// block's starting phase, while the next block's starting phase is computed
// directly from the step: the rounding of the recurrence stays within one
// block instead of accumulating along the stream.
void Tuner::GenerateTones() {
  if (n_ < 1) {
    return;
  }
  const float f = frequency_ > 0.5f ? frequency_ - 1.0f : frequency_;
  const float step = kTunerTwoPi * f;
  const Complex32 rotation(static_cast<float>(std::cos(static_cast<double>(step))),
                           static_cast<float>(std::sin(static_cast<double>(step))));
  Complex32* table = table_.get();
  table[0] = {static_cast<float>(std::cos(static_cast<double>(phase_))),
              static_cast<float>(std::sin(static_cast<double>(phase_)))};
  for (long i = 1; i < n_; ++i) {
    table[i] = table[i - 1] * rotation;
  }
  phase_ += step * static_cast<float>(n_);
  phase_ -= 2.0f * std::floor(phase_ / kTunerTwoPi) * kTunerPi;
}

void Tuner::Tune(const Complex32* in, Complex32* out) const {
  VTippsMul_32fc(in, table_.get(), out, static_cast<int>(n_));
}

void Tuner::Tune_I(Complex32* data) const { VTippsMul_32fc(data, table_.get(), data, static_cast<int>(n_)); }

void Tuner::SetFreq(float frequency) {
  frequency_ = frequency;
  GenerateTones();
}

void Tuner::SetPhase(float phase) {
  phase_ = GetPosPhase(phase);
  GenerateTones();
}

void Tuner::Offset(float delta) {
  phase_ = GetPosPhase(phase_ + delta);
  GenerateTones();
}

float Tuner::GetPosPhase(float phase) const {
  while (phase > kTwoPiDouble) {
    phase = static_cast<float>(phase - kTwoPiDouble);
  }
  while (phase < 0.0f) {
    phase = static_cast<float>(phase + kTwoPiDouble);
  }
  return phase;
}

}  // namespace kqarm
