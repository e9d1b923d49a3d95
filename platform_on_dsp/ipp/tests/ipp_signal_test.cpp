// Tone generation and down-sampling across block boundaries.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "platform_on_dsp/ipp/ipp.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Generates the tone once in one call and once as 1500 + 500 samples, then checks both against the
// closed formula. The phase variable is the only link between the two blocks.
TEST(IppToneTest, BlocksContinueOneToneAndThePhaseStaysInRange) {
  const double freq = 0.8123;
  const double start = 1.0;
  std::vector<Ipp64fc> whole(2000), split(2000);
  double phaseWhole = start;
  ASSERT_EQ(ippsTone_Direct_64fc(whole.data(), 2000, 1.0, freq, &phaseWhole, ippAlgHintFast),
            ippStsNoErr);
  double phase = start;
  ASSERT_EQ(ippsTone_Direct_64fc(split.data(), 1500, 1.0, freq, &phase, ippAlgHintFast),
            ippStsNoErr);
  // After 1500 samples the tone has made 1218.45 turns. Only the 0.45 turn counts, so the phase
  // comes back as about 1 + 2.83 = 3.83.
  EXPECT_GE(phase, 0.0);
  EXPECT_LT(phase, kTwoPi);
  ASSERT_EQ(ippsTone_Direct_64fc(split.data() + 1500, 500, 1.0, freq, &phase, ippAlgHintFast),
            ippStsNoErr);
  EXPECT_NEAR(phase, phaseWhole, 1e-9);
  for (int k = 0; k < 2000; ++k) {
    const std::complex<double> expected = std::polar(1.0, start + kTwoPi * freq * k);
    EXPECT_NEAR(split[k].re, expected.real(), 1e-9) << k;
    EXPECT_NEAR(split[k].im, expected.imag(), 1e-9) << k;
    EXPECT_NEAR(whole[k].re, split[k].re, 1e-9) << k;
  }
}

// Frequency must lie in [0, 1), magnitude must be above 0 and phase must lie in [0, 2 pi).
TEST(IppToneTest, ArgumentsOutsideTheirRangesAreRefused) {
  std::vector<Ipp64fc> dst(4);
  double phase = 0.0;
  EXPECT_EQ(ippsTone_Direct_64fc(dst.data(), 4, 1.0, -0.2, &phase, ippAlgHintFast),
            ippStsToneFreqErr);
  EXPECT_EQ(ippsTone_Direct_64fc(dst.data(), 4, 1.0, 1.0, &phase, ippAlgHintFast),
            ippStsToneFreqErr);
  EXPECT_EQ(ippsTone_Direct_64fc(dst.data(), 4, 0.0, 0.1, &phase, ippAlgHintFast),
            ippStsToneMagnErr);
  phase = kTwoPi;
  EXPECT_EQ(ippsTone_Direct_64fc(dst.data(), 4, 1.0, 0.1, &phase, ippAlgHintFast),
            ippStsTonePhaseErr);
  // The phase is still out of range here, so this also fixes that the null pointer is reported
  // first.
  EXPECT_EQ(ippsTone_Direct_64fc(nullptr, 4, 1.0, 0.1, &phase, ippAlgHintFast), ippStsNullPtrErr);
}

TEST(IppSampleDownTest, BlocksGiveTheSamplesOfTheWholeStream) {
  const int n = 1000;
  for (int factor : {1, 3, 8, 16}) {
    SCOPED_TRACE(factor);
    std::vector<Ipp64fc> x(n);
    std::vector<float> xf(n);
    for (int i = 0; i < n; ++i) {
      // The value of a sample is its index, so a kept value tells which input it came from.
      x[i] = {static_cast<double>(i), -static_cast<double>(i)};
      xf[i] = static_cast<float>(i);
    }
    std::vector<Ipp64fc> kept;
    std::vector<float> keptF;
    int phase = 0, phaseF = 0;
    // Block lengths run 7, 22, 67, 8 and so on, which puts the block edges at changing places
    // within a factor. The position must advance before the length changes.
    for (int at = 0, block = 7; at < n; at += block, block = block * 3 % 97 + 1) {
      const int len = std::min(block, n - at);
      std::vector<Ipp64fc> out(len);
      std::vector<float> outF(len);
      // Starts at -1 so that a call which fails to write the count cannot pass unnoticed.
      int count = -1, countF = -1;
      ASSERT_EQ(ippsSampleDown_64fc(x.data() + at, len, out.data(), &count, factor, &phase),
                ippStsNoErr);
      ASSERT_EQ(ippsSampleDown_32f(xf.data() + at, len, outF.data(), &countF, factor, &phaseF),
                ippStsNoErr);
      kept.insert(kept.end(), out.begin(), out.begin() + count);
      keptF.insert(keptF.end(), outF.begin(), outF.begin() + countF);
    }
    // Sample 0 is kept, so the count is rounded up: 1000 samples by 3 give 334, and by 16 give 63.
    ASSERT_EQ(kept.size(), static_cast<size_t>((n + factor - 1) / factor));
    ASSERT_EQ(keptF.size(), kept.size());
    for (size_t k = 0; k < kept.size(); ++k) {
      EXPECT_EQ(kept[k].re, static_cast<double>(k * factor));
      EXPECT_EQ(keptF[k], static_cast<float>(k * factor));
    }
  }
  std::vector<float> buf(8);
  // The phase must be below the factor; with factor 4, the value 4 is the first one refused.
  int count = 0, phase = 4;
  EXPECT_EQ(ippsSampleDown_32f(buf.data(), 8, buf.data(), &count, 4, &phase), ippStsSamplePhaseErr);
  phase = 0;
  EXPECT_EQ(ippsSampleDown_32f(buf.data(), 8, buf.data(), &count, 0, &phase),
            ippStsSampleFactorErr);
}

TEST(IppWindowTest, BlackmanWindowIsZeroAtTheEndsAndOneAtTheCentre) {
  // Filling with 2.0 and not 1.0 proves that the call multiplies the data by the window and does
  // not overwrite it.
  std::vector<double> w(9, 2.0);
  ASSERT_EQ(ippsWinBlackmanStd_64f_I(w.data(), 9), ippStsNoErr);
  EXPECT_NEAR(w[0], 0.0, 1e-15);
  EXPECT_NEAR(w[8], 0.0, 1e-15);
  // At the centre the weight is 0.42 + 0.5 + 0.08 = 1, so the sample keeps its value.
  EXPECT_NEAR(w[4], 2.0, 1e-15);
  EXPECT_NEAR(w[2], 2.0 * 0.34, 1e-15);  // 0.42 - 0.5 cos(pi/2) + 0.08 cos(pi)
}

}  // namespace
