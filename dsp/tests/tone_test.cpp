// Tone generators and the frequency tuner: values against the exact tone,
// phase continuity across calls, and the tuner's frequency wrap-around.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "dsp/tone.h"
#include "dsp/tuner.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::complex<double> ExactTone(double magnitude, double freq, double phase, int64_t k) {
  return std::polar(magnitude, phase + kTwoPi * freq * static_cast<double>(k));
}

// The rotation factor is rounded to float, an angle error of up to about
// 6e-8 rad per step, which accumulates over the up to 1023 steps between
// anchors.
constexpr double kRotationTolerance = 1e-4;

TEST(ToneTest, QuarterRateToneOfMagnitudeTwo) {
  std::vector<Cplx32f> dst(4);
  double phase = 0.0;
  const double returned = amToneGen_32fc(dst.data(), 0.25, 2.0, &phase, 4);
  const Cplx32f expected[] = {{2, 0}, {0, 2}, {-2, 0}, {0, -2}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(dst[k].re, expected[k].re, 1e-6) << k;
    EXPECT_NEAR(dst[k].im, expected[k].im, 1e-6) << k;
  }
  EXPECT_NEAR(std::remainder(phase, kTwoPi), 0.0, 1e-12);
  EXPECT_EQ(returned, phase);
}

TEST(ToneTest, MatchesTheExactToneAndWritesExactlyLenSamples) {
  const struct {
    double freq;
    double magnitude;
    double phase;
    int64_t len;
  } cases[] = {{0.1, 1.0, 0.0, 2},        {0.1, 1.0, 0.3, 3},          {-0.37, 0.5, 1.0, 7},
               {0.0123, 3.0, -2.0, 1024}, {0.4999, 1.0, 0.0, 1025},    {-0.001, 1.0, 6.0, 5000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "freq " << c.freq << " len " << c.len);
    std::vector<Cplx32f> dst(static_cast<size_t>(c.len) + 1, Cplx32f{99.0f, 99.0f});
    double phase = c.phase;
    amToneGen_32fc(dst.data(), c.freq, c.magnitude, &phase, c.len);
    for (int64_t k = 0; k < c.len; ++k) {
      const auto v = ExactTone(c.magnitude, c.freq, c.phase, k);
      ASSERT_NEAR(dst[static_cast<size_t>(k)].re, v.real(), kRotationTolerance * c.magnitude) << k;
      ASSERT_NEAR(dst[static_cast<size_t>(k)].im, v.imag(), kRotationTolerance * c.magnitude) << k;
    }
    EXPECT_EQ(dst.back().re, 99.0f) << "wrote past len";
    // The phase after the block, reduced with the sign of freq.
    EXPECT_NEAR(std::remainder(phase - (c.phase + kTwoPi * c.freq * c.len), kTwoPi), 0.0, 1e-9);
    EXPECT_LT(std::abs(phase), kTwoPi);
  }
}

TEST(ToneTest, ToneGeneratedInPiecesContinuesItsPhase) {
  const double freq = 0.0371;
  std::vector<Cplx32f> whole(2000);
  double wholePhase = 0.5;
  amToneGen_32fc(whole.data(), freq, 1.0, &wholePhase, 2000);

  std::vector<Cplx32f> pieces(2000);
  double phase = 0.5;
  amToneGen_32fc(pieces.data(), freq, 1.0, &phase, 1500);
  amToneGen_32fc(pieces.data() + 1500, freq, 1.0, &phase, 500);
  EXPECT_NEAR(phase, wholePhase, 1e-9);
  for (size_t k = 1500; k < 2000; ++k) {
    ASSERT_NEAR(pieces[k].re, whole[k].re, kRotationTolerance) << k;
    ASSERT_NEAR(pieces[k].im, whole[k].im, kRotationTolerance) << k;
  }
  // Sample 1024 starts a new block: computed from the exact phase.
  const auto anchor = ExactTone(1.0, freq, 0.5, 1024);
  EXPECT_NEAR(whole[1024].re, anchor.real(), 1e-6);
  EXPECT_NEAR(whole[1024].im, anchor.imag(), 1e-6);
}

TEST(ToneTest, ArrayFormsNeedBothPointers) {
  Cplx32f dst[3] = {{5, 5}, {5, 5}, {5, 5}};
  DSP::Tone_32fc(dst, 3, 1.0f, 0.1f, nullptr);
  EXPECT_EQ(dst[0].re, 5.0f);
  float phase = 0.25f;
  DSP::Tone_32fc(dst, 0, 1.0f, 0.1f, &phase);
  EXPECT_EQ(dst[0].re, 5.0f);
  EXPECT_EQ(phase, 0.25f);
  DSP::Tone_32fc(dst, 3, 2.0f, 0.1f, &phase);
  EXPECT_NEAR(dst[2].re, 2.0 * std::cos(0.25 + kTwoPi * 0.2), 1e-6);
  EXPECT_NEAR(phase, 0.25 + kTwoPi * 0.3, 1e-6);
}

TEST(ToneTest, DoublePrecisionToneIsAToneAndContinues) {
  const double freq = 0.1;
  std::vector<Cplx64f> dst(3000);
  double phase = 0.0;
  DSP::Tone_64fc(dst.data(), 1000, 5.0, freq, &phase);
  DSP::Tone_64fc(dst.data() + 1000, 2000, 5.0, freq, &phase);
  for (int64_t k = 0; k < 3000; ++k) {
    const auto v = ExactTone(5.0, freq, 0.0, k);
    ASSERT_NEAR(dst[static_cast<size_t>(k)].re, v.real(), 1e-11) << k;
    ASSERT_NEAR(dst[static_cast<size_t>(k)].im, v.imag(), 1e-11) << k;
  }
}

// A tuner's output for n samples of a tone at inputFreq.
std::vector<Cplx32f> TuneTone(DSP::IQFreqTuner_32fc& tuner, double inputFreq, int n, int block) {
  std::vector<Cplx32f> samples(static_cast<size_t>(n));
  double phase = 0.0;
  amToneGen_32fc(samples.data(), inputFreq, 1.0, &phase, n);
  for (int start = 0; start < n; start += block) {
    tuner.Tune(samples.data() + start, samples.data() + start, std::min(block, n - start));
  }
  return samples;
}

TEST(TunerTest, ShiftMovesAToneToZeroFrequencyAcrossBlocks) {
  DSP::IQFreqTuner_32fc tuner(-0.25, 256, true);
  const std::vector<Cplx32f> out = TuneTone(tuner, 0.25, 4096, 256);
  for (size_t k = 0; k < out.size(); ++k) {
    ASSERT_NEAR(out[k].re, 1.0f, 1e-4) << k;
    ASSERT_NEAR(out[k].im, 0.0f, 1e-4) << k;
  }
}

TEST(TunerTest, OneCyclePerSampleTunesLikeNoShift) {
  // 1.0 itself, and a negative shift so small that adding 1 rounds to 1.0.
  for (const double freq : {1.0, -1e-17, 0.0}) {
    SCOPED_TRACE(freq);
    DSP::IQFreqTuner_32fc tuner(freq, 128, false);
    const std::vector<Cplx32f> out = TuneTone(tuner, 0.1, 512, 128);
    double phase = 0.0;
    std::vector<Cplx32f> input(512);
    amToneGen_32fc(input.data(), 0.1, 1.0, &phase, 512);
    for (size_t k = 0; k < out.size(); ++k) {
      ASSERT_NEAR(out[k].re, input[k].re, 1e-6) << k;
      ASSERT_NEAR(out[k].im, input[k].im, 1e-6) << k;
    }
  }
}

TEST(TunerTest, CountAboveTheBlockLengthIsTunedInPieces) {
  DSP::IQFreqTuner_32fc small(0.3, 100, true);
  DSP::IQFreqTuner_32fc large(0.3, 1000, true);
  const std::vector<Cplx32f> fromSmall = TuneTone(small, 0.05, 1000, 1000);
  const std::vector<Cplx32f> fromLarge = TuneTone(large, 0.05, 1000, 1000);
  for (size_t k = 0; k < fromSmall.size(); ++k) {
    ASSERT_NEAR(fromSmall[k].re, fromLarge[k].re, kRotationTolerance) << k;
    ASSERT_NEAR(fromSmall[k].im, fromLarge[k].im, kRotationTolerance) << k;
  }
}

TEST(TunerTest, PhaseOffsetIsThePhaseAfterNSamples) {
  DSP::IQFreqTuner_32fc tuner(0.3, 1, true);
  tuner.SetPhaseOffset(4);
  Cplx32f one = {1.0f, 0.0f};
  tuner.Tune(&one, &one);
  EXPECT_NEAR(one.re, std::cos(0.4 * std::numbers::pi), 1e-6);
  EXPECT_NEAR(one.im, std::sin(0.4 * std::numbers::pi), 1e-6);
}

TEST(TunerDeathTest, ShiftOutsideOneCycleStops) {
  EXPECT_DEATH(DSP::IQFreqTuner_32fc(1.5, 16, true), "function Init, file dsp");
  EXPECT_DEATH(DSP::IQFreqTuner_32fc(-1.5, 16, true), "function Init, file dsp");
}

}  // namespace
