// Tone generators and the frequency tuner: values against the exact tone,
// phase continuity across calls, and the tuner's frequency wrap-around.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <complex>
#include <numbers>
#include <vector>

#include "dsp/arithmetic.h"
#include "dsp/detail/cpu.h"
#include "dsp/detail/tone_mixer.h"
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

// True when a and b hold the same floats bit for bit, any NaN matching any NaN
// (which operand's payload a NaN carries is no part of the result).
bool SameSamples(const std::vector<Cplx32f>& a, const std::vector<Cplx32f>& b) {
  if (a.size() != b.size()) return false;
  const auto same = [](float x, float y) {
    return (std::isnan(x) && std::isnan(y)) || std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y);
  };
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i].re, b[i].re) || !same(a[i].im, b[i].im)) return false;
  }
  return true;
}

// Input with the special values among ordinary samples.
std::vector<Cplx32f> MixerInput(int64_t n) {
  const float specials[] = {0.0f, -0.0f, 1e-45f, -3e-39f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::nanf(""), 3e38f};
  std::vector<Cplx32f> in(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    in[i] = {0.001f * static_cast<float>(i % 997) - 0.4f, 0.3f - 0.0007f * static_cast<float>(i % 1009)};
    if (i % 37 == 5) in[i].re = specials[(i / 37) % 8];
    if (i % 41 == 7) in[i].im = specials[(i / 41 + 3) % 8];
  }
  return in;
}

// The tuner's one-pass mixer, each version this processor runs, against the
// tone generator followed by the complex multiply: same samples and phase bit
// for bit, for lengths around the group of four and the 1024-sample block.
TEST(TunerTest, OnePassMixerIsTheToneTimesTheInputBitForBit) {
  using Mixer = void (*)(const Cplx32f*, Cplx32f*, int64_t, double, double*);
  std::vector<std::pair<const char*, Mixer>> versions = {{"generic", DSP::detail::MixToneGeneric}};
#if defined(__x86_64__)
  if (DSP::detail::HasAvx2Fma()) versions.emplace_back("avx2", DSP::detail::MixToneAvx2);
  if (DSP::detail::HasAvx512()) versions.emplace_back("avx512", DSP::detail::MixToneAvx512);
#endif
  for (const auto& [name, mix] : versions) {
    for (const int64_t n : {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 16, 17, 1023, 1024, 1025, 2047, 3000}) {
      for (const double freq : {0.0, 0.1234567, 0.5, 0.7, 0.999}) {
        SCOPED_TRACE(testing::Message() << name << " n " << n << " freq " << freq);
        const std::vector<Cplx32f> in = MixerInput(n);
        std::vector<Cplx32f> expected(in.size());
        double expectedPhase = 1.3;
        amToneGen_32fc(expected.data(), freq, 1.0, &expectedPhase, n);
        DSP::Mul_32fc(in.data(), expected.data(), expected.data(), static_cast<int>(n));
        std::vector<Cplx32f> out(in.size());
        double phase = 1.3;
        mix(in.data(), out.data(), n, freq, &phase);
        ASSERT_TRUE(SameSamples(out, expected));
        ASSERT_EQ(phase, expectedPhase);
        // In place.
        phase = 1.3;
        out = in;
        mix(out.data(), out.data(), n, freq, &phase);
        ASSERT_TRUE(SameSamples(out, expected));
      }
    }
  }
}

// The tuner's output as it was before its mixer became one pass, kept as a
// digest (64-bit FNV-1a of the output bytes): the same shift, phase offset and
// calls must keep giving it.
TEST(TunerTest, OutputIsUnchangedFromTheTwoPassTuner) {
  constexpr int kCount = 5000;
  std::vector<Cplx32f> in(kCount), out(kCount);
  for (int i = 0; i < kCount; ++i) {
    in[i] = {0.001f * static_cast<float>(i % 997) - 0.4f, 0.3f - 0.0007f * static_cast<float>(i % 1009)};
  }
  DSP::IQFreqTuner_32fc tuner(-0.1234567, 2500, true);
  tuner.SetPhaseOffset(12345);
  tuner.Tune(in.data(), out.data(), kCount);
  tuner.Tune(in.data(), out.data(), 1234);
  uint64_t digest = 1469598103934665603ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
  for (size_t i = 0; i < out.size() * sizeof(Cplx32f); ++i) {
    digest = (digest ^ bytes[i]) * 1099511628211ull;
  }
  EXPECT_EQ(digest, 0xa4faefd1ddf0f7d5ull);
}

TEST(TunerDeathTest, ShiftOutsideOneCycleStops) {
  EXPECT_DEATH(DSP::IQFreqTuner_32fc(1.5, 16, true), "function Init, file dsp");
  EXPECT_DEATH(DSP::IQFreqTuner_32fc(-1.5, 16, true), "function Init, file dsp");
}

}  // namespace
