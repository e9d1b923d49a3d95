// The generator library's tap designer and spectrum shifts, and its sample
// words.

#include "dsp/variants/qra/designers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "dsp/fir_design.h"
#include "dsp/variants/qra/sample_words.h"

namespace {

// Sizes the vector to exactly len and leaves normalize on by default, so callers get taps whose
// real parts sum to 1. The full complex taps are returned so that the imaginary parts can be
// checked as well.
std::vector<Cplx64f> Design(int len, float cutoff, DSP::WinType window, bool normalize = true) {
  std::vector<Cplx64f> taps(static_cast<size_t>(len));
  DSP::GetLowpassFIRTaps_64fc(taps.data(), len, cutoff, window, normalize);
  return taps;
}

TEST(QraDesignTest, AnyLengthAndWindowIsSymmetricAboutItsCentreWithUnitGain) {
  for (const DSP::WinType window : {DSP::WinBlackman, DSP::WinHamming, DSP::WinNone}) {
    // An even length has no centre tap and an odd one has, so both mirror layouts are covered; for
    // 17 taps, tap 8 is compared with itself.
    for (const int len : {16, 17, 2}) {
      SCOPED_TRACE(testing::Message() << "window " << window << ", " << len << " taps");
      const std::vector<Cplx64f> taps = Design(len, 0.47f, window);
      double sum = 0.0;
      for (int k = 0; k < len; ++k) {
        // 16 taps: symmetric about the gap between taps 7 and 8.
        EXPECT_NEAR(taps[k].re, taps[len - 1 - k].re, 1e-15) << k;
        EXPECT_EQ(taps[k].im, 0.0);
        sum += taps[k].re;
      }
      EXPECT_NEAR(sum, 1.0, 1e-14);
    }
  }
  // The correction-filter prototype, by hand: sinc(2π·0.47·(k − 7.5)) times
  // the 16-point Hamming window, normalised.
  const std::vector<Cplx64f> prototype = Design(16, 0.47f, DSP::WinHamming);
  std::vector<double> expected(16);
  double sum = 0.0;
  for (int k = 0; k < 16; ++k) {
    // The designer takes its cutoff as a float, so the reference widens 0.47f instead of writing
    // 0.47: the two differ by far more than the 1e-15 tolerance. With 16 taps, k − 7.5 is never 0,
    // so sin(x) / x needs no special case.
    const double x = 2.0 * static_cast<double>(0.47f) * std::numbers::pi * (k - 7.5);
    // Dividing by 15, the length minus one, makes the window symmetric: taps 0 and 15 both get
    // 0.54 − 0.46 = 0.08.
    expected[k] = std::sin(x) / x * (0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * k / 15.0));
    sum += expected[k];
  }
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(prototype[k].re, expected[k] / sum, 1e-15) << k;
  }
}

// Compares with exact equality, not a tolerance: any change in the order of arithmetic in just one
// of the two designers can fail here.
TEST(QraDesignTest, OddBlackmanDesignsEqualTheSharedDesigner) {
  std::vector<double> shared(129);
  DSP::GetLowpassFIRTaps_64f(shared.data(), 129, 0.125f, DSP::WinBlackman, true);
  const std::vector<Cplx64f> own = Design(129, 0.125f, DSP::WinBlackman);
  for (int k = 0; k < 129; ++k) {
    EXPECT_EQ(own[k].re, shared[k]) << k;
  }
}

// Each call breaks one rule and keeps the others, so the expected message can come from that check
// alone. 0.5f is exact in binary and tests the boundary itself; window value 3 passes both
// argument checks and stops later, in the design step.
TEST(QraDesignDeathTest, CutoffAndLengthAreChecked) {
  Cplx64f taps[4];
  EXPECT_DEATH(DSP::GetLowpassFIRTaps_64fc(taps, 4, 0.5f, DSP::WinHamming, true),
               "Assertion failed: \\(cutoff < 0\\.5\\)");
  EXPECT_DEATH(DSP::GetLowpassFIRTaps_64fc(taps, 0, 0.1f, DSP::WinHamming, true),
               "Assertion failed: \\(len >= 1\\)");
  EXPECT_DEATH(DSP::GetLowpassFIRTaps_64fc(taps, 4, 0.1f, static_cast<DSP::WinType>(3), true),
               "Assertion failed: \\(false\\)");
}

// Each imaginary part is the negated real part, so a move that separated the two halves of a
// sample would show. In place, src serves as both input and output.
std::vector<double> Shifted(void (*shift)(const Cplx64f*, Cplx64f*, int), std::vector<double> values,
                            bool inPlace) {
  std::vector<Cplx64f> src(values.size()), dst(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    src[i] = {values[i], -values[i]};
  }
  Cplx64f* out = inPlace ? src.data() : dst.data();
  shift(src.data(), out, static_cast<int>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = out[i].re;
    EXPECT_EQ(out[i].im, -out[i].re);
  }
  return values;
}

// Five elements tell the two shifts apart: FFTShift rotates left by 3 and IFFTShift by 2, together
// a full turn. For four elements both rotate by 2.
TEST(QraShiftTest, ZeroFrequencyMovesToTheMiddleAndBack) {
  for (const bool inPlace : {false, true}) {
    EXPECT_EQ(Shifted(DSP::FFTShift, {0, 1, 2, 3, 4}, inPlace), (std::vector<double>{3, 4, 0, 1, 2}));
    EXPECT_EQ(Shifted(DSP::IFFTShift, {3, 4, 0, 1, 2}, inPlace), (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Shifted(DSP::FFTShift, {0, 1, 2, 3}, inPlace), (std::vector<double>{2, 3, 0, 1}));
    EXPECT_EQ(Shifted(DSP::IFFTShift, {2, 3, 0, 1}, inPlace), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(Shifted(DSP::FFTShift, {7}, inPlace), (std::vector<double>{7}));
  }
}

uint32_t Word(Cplx32f sample, Cplx16s offset, uint32_t mask = 0xFFFFFFFFu) {
  Cplx16s out;
  DSP::Convert_OffsetMask_32fc16sc(&sample, &out, offset, mask, 1);
  uint32_t word;
  std::memcpy(&word, &out, sizeof word);
  return word;
}

TEST(QraSampleWordTest, RoundsSaturatesAddsTheOffsetAndMasks) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One output step. As a power of two it scales exactly, so 0.5 and 2.5 steps reach the rounding
  // as true ties.
  const float code = 1.0f / 32768.0f;
  struct Case {
    Cplx32f sample;
    Cplx16s offset;
    uint32_t mask;
    uint32_t word;
  };
  const Case cases[] = {
      {{1.0f, -1.0f}, {10, -10}, 0xFFFFFFFEu, 0x80007FFEu},  // full scale, both rails
      {{0.5f * code, 1.5f * code}, {0, 0}, ~0u, 0x00020000u},  // ties to even: 0 and 2
      {{2.5f * code, -2.5f * code}, {0, 0}, ~0u, 0xFFFE0002u},
      {{nan, 3.0f * code}, {5, 0}, ~0u, 0x00030005u},            // NaN: no signal
      {{1.0f, -1.0f}, {1, -1}, ~0u, 0x80007FFFu},                // the offset saturates too
      {{-0.25f, 0.25f}, {-3, 3}, 0xFFFFFFFEu, 0x2003DFFCu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Word(c.sample, c.offset, c.mask), c.word) << std::hex << c.word;
  }
  // A block converts element by element (the vectorised loop and its tail).
  std::vector<Cplx32f> block(37);
  for (size_t i = 0; i < block.size(); ++i) {
    block[i] = {static_cast<float>(i) * code, -static_cast<float>(i) * 0.025f};
  }
  std::vector<Cplx16s> words(block.size());
  DSP::Convert_OffsetMask_32fc16sc(block.data(), words.data(), {100, -100}, 0xFFFFFFFEu, 37);
  for (size_t i = 0; i < block.size(); ++i) {
    // The mask acts after the offset: at i = 3, 103 becomes 102.
    EXPECT_EQ(words[i].re, static_cast<int16_t>((100 + static_cast<int>(i)) & ~1)) << i;
    EXPECT_EQ(words[i].im, static_cast<int16_t>(std::nearbyint(-static_cast<float>(i) * 0.025f * 32768.0f) - 100)) << i;
  }
}

}  // namespace
