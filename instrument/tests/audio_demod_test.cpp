// The FM demodulator's phase steps at the edge of -pi..pi. A step is a
// difference of single-precision phases, and the nearest float to pi,
// 3.14159274, lies above pi: a step of that size must be wrapped, or that
// sample's sign flips. The wrap compares and corrects in double precision.

#include "instrument/engines/audio/audio_demod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/complex.h"

namespace instrument_test {

namespace {

constexpr int kBlock = instrument::AudioDemodulator::kHilbertDelay + 1;
// A de-emphasis corner outside 0 .. 0.5 passes every sample unchanged, and
// this IF bandwidth makes the FM gain exactly 1: the output is the step.
constexpr double kNoDeemphasis = 1.0;
constexpr double kUnitGainBandwidthHz = 160000.0;
constexpr float kFloatPi = std::numbers::pi_v<float>;
// The spacing of floats between 2 and 4. A phase this small is exact:
// atan2 of (1, y) is y.
constexpr float kPhaseUlp = 0x1p-22f;

struct StepCase {
  const char* name;
  float previousPhase;  // of sample 0; the demodulator's memory starts at 0
  float sampleY;        // sample 1 is (-1, sampleY): a phase of +-float(pi)
  float step;           // the phase step into sample 1 that this makes
  bool wrapped;
};

class FMPhaseStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(FMPhaseStep, IsWrappedExactlyWhenBeyondPi) {
  const StepCase& c = GetParam();
  std::vector<Cplx32f> in(kBlock, Cplx32f{-1.0f, c.sampleY});
  in[0] = {1.0f, c.previousPhase};
  float phases[2];
  DSP::Phase_32fc(in.data(), phases, 2);
  ASSERT_EQ(phases[0], c.previousPhase);
  const float step = phases[1] - phases[0];
  ASSERT_EQ(step, c.step);

  instrument::AudioDemodulator demodulator(kBlock, kNoDeemphasis);
  std::vector<float> out(kBlock);
  demodulator.DemodFM(in.data(), out.data(), kUnitGainBandwidthHz);

  const double turn = 2.0 * std::numbers::pi;
  const float expected =
      c.wrapped ? static_cast<float>(step > 0.0f ? step - turn : step + turn) : step;
  EXPECT_EQ(out[1], expected) << "step " << step;
}

INSTANTIATE_TEST_SUITE_P(
    BothDirections, FMPhaseStep,
    ::testing::Values(StepCase{"UpJustBelowPi", kPhaseUlp, 0.0f, kFloatPi - kPhaseUlp, false},
                      StepCase{"UpFloatPi", 0.0f, 0.0f, kFloatPi, true},
                      StepCase{"UpJustAboveFloatPi", -kPhaseUlp, 0.0f, kFloatPi + kPhaseUlp, true},
                      StepCase{"DownJustBelowPi", -kPhaseUlp, -0.0f, -kFloatPi + kPhaseUlp, false},
                      StepCase{"DownFloatPi", 0.0f, -0.0f, -kFloatPi, true},
                      StepCase{"DownJustAboveFloatPi", kPhaseUlp, -0.0f, -kFloatPi - kPhaseUlp, true}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

}  // namespace

}  // namespace instrument_test
