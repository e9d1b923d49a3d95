/*
 * Checks the windowed-sinc FIR designers three ways: tap values worked by hand, gains measured
 * from the taps, and exact relations between designs. The double lowpass is the reference: the
 * highpass is expected to be it with alternating signs, the bandpass to be it times a cosine, and
 * the float and complex versions to be it rounded. Lowpass builds that reference and Gain
 * evaluates a tap set at one frequency. The remaining tests cover null taps, the IIR calls that
 * leave their buffer alone, and the assertion that stops each bad argument.
 */
#include "dsp/fir_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/tests/assertion_report.h"

namespace {

// |H(f)| of a tap set at f cycles per sample.
double Gain(const std::vector<double>& taps, double f) {
  std::complex<double> sum = 0.0;
  for (size_t k = 0; k < taps.size(); ++k) {
    // The phase counts from the first tap, not the centre one. That delay only rotates the sum, so
    // the magnitude returned is unaffected.
    sum += taps[k] * std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(k));
  }
  return std::abs(sum);
}

std::vector<double> Lowpass(int len, float cutoff, bool normalize) {
  std::vector<double> taps(len);
  DSP::GetLowpassFIRTaps_64f(taps.data(), len, cutoff, DSP::WinBlackman, normalize);
  return taps;
}

TEST(FirDesignTest, ThreeTapLowpassByHand) {
  // sinc 2/π, 1, 2/π times the three-point Blackman window 0.006879, 0.999999, 0.006879.
  const std::vector<double> raw = Lowpass(3, 0.25f, false);
  EXPECT_NEAR(raw[0], 0.0043793074, 1e-10);
  EXPECT_NEAR(raw[1], 0.999999, 1e-12);
  EXPECT_EQ(raw[2], raw[0]);
  // Normalising divides by the tap sum, 0.999999 + 2 × 0.0043793074 = 1.0087576148.
  const std::vector<double> normalised = Lowpass(3, 0.25f, true);
  EXPECT_NEAR(normalised[1], 0.999999 / 1.0087576148, 1e-10);
}

// One design and where to measure it, with frequencies in cycles per sample, so 0.5 is Nyquist.
struct ResponseCase {
  std::string name;
  std::vector<double> taps;
  double passFrequency;  // gain 1 here (normalised designs)
  std::vector<double> stopFrequencies;  // gain below 1e-3 (-60 dB) here
};

TEST(FirDesignTest, FrequencyResponses) {
  std::vector<double> highpass(63), bandpass(63);
  // The highpass is the lowpass moved up by half the sample rate, so a cutoff of 0.1 puts its edge
  // at 0.5 - 0.1 = 0.4.
  DSP::GetHighpassFIRTaps_64f(highpass.data(), 63, 0.1f, DSP::WinBlackman, true);
  // Centre (0.1 + 0.3) / 2 = 0.2 and half-width 0.1. The cosine's factor of 2 makes up for
  // splitting the response between +0.2 and -0.2, so the gain at the centre is 1.
  DSP::GetBandpassFIRTaps_64f(bandpass.data(), 63, 0.1, 0.3, DSP::WinBlackman, true);
  const ResponseCase cases[] = {
      {"lowpass 0.1", Lowpass(63, 0.1f, true), 0.0, {0.16, 0.25, 0.5}},
      {"lowpass 0.02", Lowpass(255, 0.02f, true), 0.0, {0.05, 0.1, 0.45}},
      {"highpass edge 0.4", highpass, 0.5, {0.0, 0.2, 0.34}},
      {"bandpass 0.1-0.3", bandpass, 0.2, {0.0, 0.04, 0.36, 0.5}},
  };
  for (const ResponseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(Gain(c.taps, c.passFrequency), 1.0, 1e-4);
    for (const double f : c.stopFrequencies) {
      EXPECT_LT(Gain(c.taps, f), 1e-3) << "at " << f;
    }
  }
  // Without normalisation the sinc lacks its 2 × cutoff factor.
  EXPECT_NEAR(Gain(Lowpass(63, 0.1f, false), 0.0), 1.0 / (2 * 0.1), 1e-3);
  // Normalised taps sum to 1: the DC gain is exact, not just close.
  double sum = 0.0;
  for (const double t : Lowpass(101, 0.07f, true)) {
    sum += t;
  }
  EXPECT_NEAR(sum, 1.0, 1e-14);
}

TEST(FirDesignTest, LowpassIsSymmetricAndHighpassAndBandpassTransformIt) {
  const std::vector<double> lp = Lowpass(5, 0.1f, true);
  EXPECT_DOUBLE_EQ(lp[0], lp[4]);
  EXPECT_DOUBLE_EQ(lp[1], lp[3]);

  std::vector<double> hp(3);
  DSP::GetHighpassFIRTaps_64f(hp.data(), 3, 0.25f, DSP::WinBlackman, false);
  const std::vector<double> lp3 = Lowpass(3, 0.25f, false);
  // Alternating signs, starting with plus, shift the response by half a cycle per sample: only the
  // odd tap is negated.
  EXPECT_EQ(hp[0], lp3[0]);
  EXPECT_EQ(hp[1], -lp3[1]);
  EXPECT_EQ(hp[2], lp3[2]);

  // Modulated from the first tap: 2 cos(0.4π i) with i = 0 … 4.
  std::vector<double> bp(5);
  DSP::GetBandpassFIRTaps_64f(bp.data(), 5, 0.1, 0.3, DSP::WinBlackman, true);
  for (int i = 0; i < 5; ++i) {
    // The bound leaves room for rounding only: a half-width differing from 0.1f even by float
    // precision would exceed it.
    EXPECT_NEAR(bp[i], 2.0 * std::cos(0.4 * std::numbers::pi * i) * lp[i], 1e-15) << i;
  }
  // 2 cos(1.6π) = 0.618034, while the first tap is doubled, so the bandpass taps are not symmetric
  // as the lowpass ones are.
  EXPECT_NEAR(bp[4] / lp[4], 0.618034, 1e-6);
}

TEST(FirDesignTest, NarrowWrappersCarryTheDoubleDesign) {
  const std::vector<double> lp = Lowpass(31, 0.2f, true);
  std::vector<float> lp32(31);
  std::vector<Cplx32f> lp32c(31);
  DSP::GetLowpassFIRTaps_32f(lp32.data(), 31, 0.2f, DSP::WinBlackman, true);
  DSP::GetLowpassFIRTaps_32fc(lp32c.data(), 31, 0.2f, DSP::WinBlackman, true);
  std::vector<double> bp(31);
  std::vector<float> bp32(31);
  // The float band edges are widened, not re-read as decimal.
  DSP::GetBandpassFIRTaps_64f(bp.data(), 31, 0.05f, 0.15f, DSP::WinBlackman, false);
  DSP::GetBandpassFIRTaps_32f(bp32.data(), 31, 0.05f, 0.15f, DSP::WinBlackman, false);
  for (int i = 0; i < 31; ++i) {
    // Exact equality holds because each value is the double design rounded once; a design computed
    // in float could differ in the last bit.
    EXPECT_EQ(lp32[i], static_cast<float>(lp[i]));
    EXPECT_EQ(lp32c[i].re, static_cast<float>(lp[i]));
    EXPECT_EQ(lp32c[i].im, 0.0f);
    EXPECT_EQ(bp32[i], static_cast<float>(bp[i]));
  }
}

TEST(FirDesignTest, NullTapsAndIirPlaceholdersWriteNothing) {
  // Length 4 and the Hamming window would each trip an assertion, so returning at all shows that
  // the null test comes first.
  DSP::GetLowpassFIRTaps_64f(nullptr, 4, 0.1f, DSP::WinHamming, true);  // returns before checks
  float taps[] = {3.0f, 3.0f};
  DSP::GetLowpassIIRTaps_32f(0.1, 0.2, 1, taps);
  DSP::GetHighpassIIRTaps_32f(0.1, 0.2, 1, taps);
  EXPECT_EQ(taps[0], 3.0f);
  EXPECT_EQ(taps[1], 3.0f);
}

TEST(FirDesignDeathTest, AssertionsNameTheirFunction) {
  using dsp_test::AssertionReport;
  double d[8];
  float f[8];
  Cplx32f c[8];
  EXPECT_DEATH(DSP::GetLowpassFIRTaps_64f(d, 4, 0.1f, DSP::WinBlackman, true),
               AssertionReport("len & 1 == 1", "GetLowpassFIRTaps_64f", "dsp_arm"));
  EXPECT_DEATH(DSP::GetLowpassFIRTaps_64f(d, 5, 0.1f, DSP::WinHamming, true),
               AssertionReport("winType == WinBlackman", "GetLowpassFIRTaps_64f", "dsp_arm"));
  // -3 is odd, so it passes the length check and fails only when a vector is resized.
  EXPECT_DEATH(DSP::GetLowpassFIRTaps_64f(d, -3, 0.1f, DSP::WinBlackman, true),
               AssertionReport("false", "resize", "dsp_vector"));
  // The highpass and bandpass reach their checks through the lowpass, so the report names that
  // function.
  EXPECT_DEATH(DSP::GetHighpassFIRTaps_64f(d, 6, 0.1f, DSP::WinBlackman, true),
               AssertionReport("len & 1 == 1", "GetLowpassFIRTaps_64f", "dsp_arm"));
  EXPECT_DEATH(DSP::GetBandpassFIRTaps_32f(f, 5, 0.1f, 0.2f, DSP::WinNone, true),
               AssertionReport("winType == WinBlackman", "GetLowpassFIRTaps_64f", "dsp_arm"));
  // The limit is exclusive: exactly 0.5 is refused, by the complex version itself.
  EXPECT_DEATH(DSP::GetLowpassFIRTaps_32fc(c, 5, 0.5f, DSP::WinBlackman, true),
               AssertionReport("cutoff < 0.5", "GetLowpassFIRTaps_32fc", "dsp"));
  // Zero is stopped at indexing an empty vector, before the odd-length check could refuse it.
  for (const int len : {0, -1}) {
    const std::string report = len == 0
                                   ? AssertionReport("mem && pos < capacity", "operator[]", "dsp_vector")
                                   : AssertionReport("false", "resize", "dsp_vector");
    EXPECT_DEATH(DSP::GetLowpassFIRTaps_32f(f, len, 0.1f, DSP::WinBlackman, true), report);
    EXPECT_DEATH(DSP::GetLowpassFIRTaps_32fc(c, len, 0.1f, DSP::WinBlackman, true), report);
    EXPECT_DEATH(DSP::GetBandpassFIRTaps_32f(f, len, 0.1f, 0.2f, DSP::WinBlackman, true), report);
  }
}

}  // namespace
