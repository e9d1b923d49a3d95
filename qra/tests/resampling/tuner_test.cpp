// The generator's frequency shifter: it moves a tone by its frequency, with
// the phase running on across blocks, and it brings a QRA80's digitally made
// signal from zero frequency to the requested one.

#include "qra/core/resampling/iq_freq_tuner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "qra/core/resampling/filter_multi_pass.h"
#include "qra/core/resampling/resample_state.h"

namespace qra_test {
namespace {

using ComplexSample = std::complex<double>;

ComplexSample At(const std::vector<Cplx32f>& x, size_t k) { return {x[k].re, x[k].im}; }

std::vector<Cplx32f> TunerTone(int n, double cyclesPerSample) {
  std::vector<Cplx32f> x(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const ComplexSample v = std::polar(1.0, 2.0 * std::numbers::pi * cyclesPerSample * k);
    x[k] = {static_cast<float>(v.real()), static_cast<float>(v.imag())};
  }
  return x;
}

TEST(TunerTest, FrequencyIsHeldInZeroToOne) {
  qra::IQFreqTuner_32fc tuner(-0.25, 16, true);
  EXPECT_EQ(tuner.Freq(), 0.75);
  tuner.SetFreq(1.5);
  EXPECT_EQ(tuner.Freq(), 1.0);
  tuner.SetFreq(-3.0);
  EXPECT_EQ(tuner.Freq(), 0.0);
  tuner.SetFreq(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(tuner.Freq(), 0.0);
}

TEST(TunerTest, ShiftsAToneByTheSetFrequencyAcrossBlocks) {
  const double tone = 0.05;
  for (const double shift : {0.2, 0.75, 1.0 / 3.0}) {
    SCOPED_TRACE(testing::Message() << "shift " << shift);
    qra::IQFreqTuner_32fc tuner(shift, 1500, true);
    std::vector<Cplx32f> x = TunerTone(4000, tone);
    tuner.Tune_I(x.data(), 1000);
    std::vector<Cplx32f> rest(x.begin() + 1000, x.end());
    tuner.Tune(rest.data(), x.data() + 1000, 3000);  // longer than the tone buffer
    for (size_t k = 0; k < x.size(); ++k) {
      const ComplexSample expected = std::polar(1.0, 2.0 * std::numbers::pi * (tone + shift) * static_cast<double>(k));
      ASSERT_LT(std::abs(At(x, k) - expected), 2e-6) << k;
    }
  }
  // 0 and 1 pass samples through untouched.
  qra::IQFreqTuner_32fc still(1.0, 64, true);
  std::vector<Cplx32f> x = TunerTone(64, tone), y(64);
  still.Tune(x.data(), y.data(), 64);
  EXPECT_EQ(At(y, 13), At(x, 13));
}

TEST(TunerTest, PhaseOffsetAndMagnitude) {
  qra::IQFreqTuner_32fc tuner(0.1, 8, true);
  tuner.SetPhaseOffset(3);
  tuner.SetMagnitude(0.5);
  std::vector<Cplx32f> ones(8, Cplx32f{1, 0});
  tuner.Tune_I(ones.data(), 8);
  EXPECT_LT(std::abs(At(ones, 0) - std::polar(0.5, 2.0 * std::numbers::pi * 0.3)), 1e-6);
  // Without tone generation the tone buffer is used as it stands.
  qra::IQFreqTuner_32fc held(0.1, 8, false);
  held.GenNextToneSegment(8);  // does nothing: no tone is generated
  std::vector<Cplx32f> x = TunerTone(8, 0.0);
  held.Tune_I(x.data(), 8);
  EXPECT_EQ(At(x, 5), ComplexSample(0, 0));
}

// A QRA80 at or below 17.5 MHz gets no synthesizer frames: its output
// frequency is the tuner's alone. A constant client signal at 12 MS/s,
// interpolated to 36 MS/s and shifted by 12 MHz, is a 12 MHz tone.
TEST(TunerTest, DigitalBandComesOutAtTheRequestedFrequency) {
  const qra::ResampleState plan = qra::GetResampleState(12e6, true);
  ASSERT_EQ(plan.outputRate, 36e6);
  qra::FilterMultiPass cascade;
  cascade.SetResampleState(plan);
  const int n = 4000;
  std::vector<Cplx32f> in(n, Cplx32f{0.5f, 0.0f});
  std::vector<Cplx32f> out(static_cast<size_t>(plan.OutputSizeFromInputSize(n)));
  cascade.Work(in.data(), out.data(), n, 1.0);
  qra::IQFreqTuner_32fc tuner(12e6 / plan.outputRate, static_cast<int>(out.size()), true);
  tuner.Tune_I(out.data(), static_cast<int>(out.size()));

  ComplexSample at12 = 0.0, atZero = 0.0;
  const size_t first = 2 * static_cast<size_t>(plan.delay);
  for (size_t k = first; k < out.size(); ++k) {
    at12 += At(out, k) * std::polar(1.0, -2.0 * std::numbers::pi * 12e6 / 36e6 * static_cast<double>(k));
    atZero += At(out, k);
  }
  const double count = static_cast<double>(out.size() - first);
  EXPECT_NEAR(std::abs(at12) / count, 0.5, 1e-3);
  EXPECT_LT(std::abs(atZero) / count, 1e-3);
}

}  // namespace
}  // namespace qra_test
