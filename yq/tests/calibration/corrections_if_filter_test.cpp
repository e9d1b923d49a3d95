/*
 * Checks how 13 points of power ratio, phase and amplitude become 31 complex taps, whose real and
 * imaginary parts are the filters of two channels. The design either succeeds or leaves
 * pass-through taps, a 1 in both parts of tap 15 and 0 elsewhere. Scaling and the gain sum then
 * work on the finished taps.
 */
#include "yq/core/calibration/corrections_if_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace yq_test {

namespace {

struct Points {
  std::array<float, 13> ratio;
  std::array<float, 13> phase;
  std::array<float, 13> amp;
};

Points Neutral() {
  Points p;
  p.ratio.fill(1.0f);
  p.phase.fill(0.0f);
  p.amp.fill(0.0f);
  return p;
}

TEST(IFFilter, NeutralPointsDesignAUnitImpulseOnBothChannels) {
  const Points p = Neutral();
  std::vector<Cplx32f> taps = yq::GenerateFirIFFT(p.ratio.data(), p.phase.data(), p.amp.data(), 13);
  ASSERT_EQ(taps.size(), 31u);
  for (int k = 0; k < 31; ++k) {
    EXPECT_NEAR(taps[k].re, k == 15 ? 1.0f : 0.0f, 1e-6) << k;
    EXPECT_NEAR(taps[k].im, k == 15 ? 1.0f : 0.0f, 1e-6) << k;
  }
  // Scaling divides by the larger part of the centre tap.
  taps[15] = {0.5f, 2.0f};
  taps[3] = {1.0f, -4.0f};
  // The centre tap's larger part is 2, so every tap is halved: (1, -4) becomes (0.5, -2), although
  // tap 3 itself holds a larger value.
  yq::ScaleFirFilterCoefficients(taps.data());
  EXPECT_FLOAT_EQ(taps[15].re, 0.25f);
  EXPECT_FLOAT_EQ(taps[15].im, 1.0f);
  EXPECT_FLOAT_EQ(taps[3].re, 0.5f);
  EXPECT_FLOAT_EQ(taps[3].im, -2.0f);
  // The gain is the plain sum of the taps: (0.25, 1) + (0.5, -2) = (0.75, -1).
  const Cplx32f sum = yq::CalculateFirFilterGain(taps.data());
  EXPECT_NEAR(sum.re, 0.75f, 1e-6);
  EXPECT_NEAR(sum.im, -1.0f, 1e-6);
}

TEST(IFFilter, ValuesThatMakeNoFilterGiveThePassThroughTaps) {
  Points p = Neutral();
  p.ratio[1] = 3.0f;  // DC slope 2 x 1 - 3 < 0
  std::array<Cplx32f, 31> taps;
  // The taps are filled even when the design returns false, so a caller can use them either way.
  EXPECT_FALSE(yq::DesignFirIFFT(p.ratio.data(), p.phase.data(), p.amp.data(), 13, taps.data()));
  const std::vector<Cplx32f> generated = yq::GenerateFirIFFT(p.ratio.data(), p.phase.data(), p.amp.data(), 13);
  for (int k = 0; k < 31; ++k) {
    const float expected = k == 15 ? 1.0f : 0.0f;
    EXPECT_EQ(taps[k].re, expected) << k;
    EXPECT_EQ(taps[k].im, expected) << k;
    EXPECT_EQ(generated[k].re, expected) << k;
    EXPECT_EQ(generated[k].im, expected) << k;
  }
  // Neutral points yield the same taps as the fallback; only the return value tells the two apart.
  const Points neutral = Neutral();
  EXPECT_TRUE(yq::DesignFirIFFT(neutral.ratio.data(), neutral.phase.data(), neutral.amp.data(), 13, taps.data()));
}

}  // namespace

}  // namespace yq_test
